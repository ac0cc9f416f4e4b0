/*
 * Keeps the intrusive count that deletes an object at zero, and the single autorelease pool, which
 * takes over the caller's reference without adding one and gives it back in drain().
 */
#include "engine/core/Ref.h"

#include <algorithm>
#include <cassert>

#include "engine/core/AutoreleasePool.h"

namespace ve {

Ref::~Ref() = default;

void Ref::retain() {
    assert(refCount_ > 0);
    ++refCount_;
}

void Ref::release() {
    assert(refCount_ > 0);
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

AutoreleasePool* AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return &pool;
}

void AutoreleasePool::addObject(Ref* obj) { objects_.push_back(obj); }

void AutoreleasePool::drain() {
    while (!objects_.empty()) {
        std::vector<Ref*> batch;
        // Releasing may destroy objects whose destructors autorelease others; swapping the list
        // out keeps this loop's iterators valid, and the outer loop then releases the newcomers.
        batch.swap(objects_);
        for (Ref* obj : batch) obj->release();
    }
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(objects_.begin(), objects_.end(), obj) != objects_.end();
}

}  // namespace ve
