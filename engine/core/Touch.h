#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

namespace ve {

// One finger, in design coordinates (y up). The same object is passed through
// began, moved and ended/cancelled, so handlers may compare pointers.
class Touch : public Ref {
public:
    static Touch* create(int id, const Vec2& location);
    bool init(int id, const Vec2& location);

    int getID() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    void setLocation(const Vec2& p) {
        previous_ = location_;
        location_ = p;
    }

private:
    int id_ = 0;
    Vec2 location_, previous_, start_;
};

}  // namespace ve
