#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Callback.h"

namespace ve {

// Named notifications. Observers (object + member function) are not retained:
// remove them when they leave (nodes are removed automatically when destroyed).
// An observer registered with an object only hears posts of that object or of
// no object. Adding the same target and name twice keeps one observer.
// Observers added during a post hear the next post; removed ones hear nothing more.
class NotificationCenter {
public:
    static NotificationCenter* getInstance();

    template <class T, class U>
    void addObserver(T* target, void (U::*selector)(Ref*), const std::string& name, Ref* object = nullptr) {
        addObserver(target, Callback<Ref*>(target, selector), name, object);
    }
    void addObserver(Ref* target, const Callback<Ref*>& cb, const std::string& name, Ref* object);
    void removeObserver(const Ref* target, const std::string& name);
    // Returns how many were removed.
    int removeAllObservers(const Ref* target);
    void postNotification(const std::string& name, Ref* object = nullptr);
    bool hasObserver(const Ref* target, const std::string& name) const;
    size_t getObserverCount() const { return observers_.size(); }

private:
    struct Observer {
        Ref* target;
        Callback<Ref*> cb;
        std::string name;
        Ref* object;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace ve
