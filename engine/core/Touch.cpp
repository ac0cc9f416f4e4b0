/*
 * Creates autoreleased touches whose current, previous and start locations coincide, giving a zero
 * first delta.
 */
#include "engine/core/Touch.h"

namespace ve {

Touch* Touch::create(int id, const Vec2& location) {
    return createAutoreleased<Touch>(id, location);
}

bool Touch::init(int id, const Vec2& location) {
    id_ = id;
    location_ = previous_ = start_ = location;
    return true;
}

}  // namespace ve
