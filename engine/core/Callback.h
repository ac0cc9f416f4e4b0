#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/Ref.h"

namespace ve {

// Identity of a callback: the target plus the bytes of the member-function
// pointer, or the target plus a name for function callbacks. Two callbacks with
// equal keys are "the same selector" (re-scheduling it never duplicates it).
struct CallbackKey {
    const void* target = nullptr;
    std::array<unsigned char, 16> member{};
    std::string name;

    bool operator==(const CallbackKey&) const = default;

    template <class T, class M>
    static CallbackKey of(T* target, M method) {
        static_assert(std::is_member_function_pointer_v<M>);
        static_assert(sizeof(M) <= 16, "member pointer too large");
        CallbackKey k;
        k.target = static_cast<const Ref*>(target);
        std::memcpy(k.member.data(), &method, sizeof(M));
        return k;
    }
    static CallbackKey named(const void* target, std::string name) {
        CallbackKey k;
        k.target = target;
        k.name = std::move(name);
        return k;
    }
};

// The engine's one callback form: "object + member function" (the game's
// style everywhere), or a plain function with an optional object kept alive.
// Calling it retains the target for the duration of the call, so a node that
// removes itself inside its own callback survives until the callback returns.
template <class... Args>
class Callback {
public:
    Callback() = default;

    template <class T, class U>
    requires std::is_base_of_v<U, T> && std::is_base_of_v<Ref, T> Callback(T* target,
                                                                           void (U::*method)(Args...))
        : target_(target), obj_(static_cast<U*>(target)), key_(CallbackKey::of(target, method)) {
        std::memcpy(method_.data(), &method, sizeof method);
        invoke_ = &invokeMember<U>;
    }

    // A function callback. `target` (may be null) is kept alive during calls and
    // identifies the callback together with `name`.
    static Callback function(std::function<void(Args...)> fn, Ref* target = nullptr, std::string name = {}) {
        Callback c;
        c.target_ = target;
        c.key_ = CallbackKey::named(target, std::move(name));
        c.fn_ = std::move(fn);
        c.invoke_ = &invokeFunction;
        return c;
    }

    void operator()(Args... args) const {
        if (!invoke_) return;
        RefPtr<Ref> keep(target_);
        invoke_(*this, std::forward<Args>(args)...);
    }

    explicit operator bool() const { return invoke_ != nullptr; }
    Ref* getTarget() const { return target_; }
    const CallbackKey& getKey() const { return key_; }

private:
    template <class U>
    static void invokeMember(const Callback& c, Args... args) {
        void (U::*m)(Args...);
        std::memcpy(&m, c.method_.data(), sizeof m);
        (static_cast<U*>(c.obj_)->*m)(std::forward<Args>(args)...);
    }
    static void invokeFunction(const Callback& c, Args... args) {
        if (c.fn_) c.fn_(std::forward<Args>(args)...);
    }

    Ref* target_ = nullptr;
    void* obj_ = nullptr;
    std::array<unsigned char, 16> method_{};
    CallbackKey key_;
    std::function<void(Args...)> fn_;
    void (*invoke_)(const Callback&, Args...) = nullptr;
};

}  // namespace ve
