/*
 * Wraps a member function or function object in one stored callback, which update invokes with the
 * action's target.
 */
#pragma once

#include <functional>

#include "engine/core/ActionInstant.h"
#include "engine/core/Callback.h"

namespace ve {

// Calls target->method(node) with the node running the action.
class CallFuncN : public ActionInstant {
public:
    // T and U differ so that a method inherited from a base class is accepted too.
    template <class T, class U>
    static CallFuncN* create(T* target, void (U::*method)(Node*)) {
        return create(Callback<Node*>(target, method));
    }
    static CallFuncN* create(std::function<void(Node*)> fn);
    static CallFuncN* create(const Callback<Node*>& cb);
    bool init(const Callback<Node*>& cb);
    void update(float t) override;

private:
    Callback<Node*> cb_;
};

}  // namespace ve
