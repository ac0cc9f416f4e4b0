#pragma once

#include <functional>

#include "engine/core/ActionInstant.h"
#include "engine/core/Callback.h"

namespace ve {

// Calls target->method() (or a function) once; the target is kept alive during the call.
class CallFunc : public ActionInstant {
public:
    template <class T, class U>
    static CallFunc* create(T* target, void (U::*method)()) {
        return create(Callback<>(target, method));
    }
    static CallFunc* create(std::function<void()> fn);
    static CallFunc* create(const Callback<>& cb);
    bool init(const Callback<>& cb);
    void update(float t) override;

private:
    Callback<> cb_;
};

}  // namespace ve
