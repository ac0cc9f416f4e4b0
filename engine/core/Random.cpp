/*
 * Thin wrappers over the C library's drand48 family, whose one hidden state is shared by the
 * integer and floating-point draws alike, so a single seed fixes their combined sequence.
 */
#include "engine/core/Random.h"

#include <cstdlib>

#include "engine/core/Clock.h"

namespace ve {

void Random::seed(long s) {
    srand48(s);
}
void Random::seedWithTime() {
    srand48(static_cast<long>(Clock::nowSeconds()));
}
long Random::next() {
    return lrand48();
}
long Random::below(long n) {
    return n > 0 ? lrand48() % n : 0;
}
double Random::nextDouble() {
    return drand48();
}

}  // namespace ve
