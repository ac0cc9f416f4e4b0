/*
 * Keeps a flat list of observers and calls those that match a posted name, in the order they were
 * added. Removal both erases the entry and marks it, so a post already under way honours it.
 */
#include "engine/core/NotificationCenter.h"

#include <algorithm>

namespace ve {

NotificationCenter* NotificationCenter::getInstance() {
    static NotificationCenter* nc = new NotificationCenter;  // lives for the process
    return nc;
}

void NotificationCenter::addObserver(Ref* target, const Callback<Ref*>& cb, const std::string& name,
                                     Ref* object) {
    // Target and name alone decide a duplicate; a second registration for another object is
    // ignored and the first stays.
    if (!cb || hasObserver(target, name)) return;
    auto o = std::make_shared<Observer>();
    o->target = target;
    o->cb = cb;
    o->name = name;
    o->object = object;
    observers_.push_back(std::move(o));
}

void NotificationCenter::removeObserver(const Ref* target, const std::string& name) {
    std::erase_if(observers_, [&](const std::shared_ptr<Observer>& o) {
        if (o->target != target || o->name != name) return false;
        o->removed = true;
        return true;
    });
}

int NotificationCenter::removeAllObservers(const Ref* target) {
    int n = 0;
    std::erase_if(observers_, [&](const std::shared_ptr<Observer>& o) {
        if (o->target != target) return false;
        o->removed = true;
        ++n;
        return true;
    });
    return n;
}

bool NotificationCenter::hasObserver(const Ref* target, const std::string& name) const {
    return std::any_of(observers_.begin(), observers_.end(), [&](const std::shared_ptr<Observer>& o) {
        return o->target == target && o->name == name;
    });
}

void NotificationCenter::postNotification(const std::string& name, Ref* object) {
    // Callbacks may add or remove observers, so the calls run over a copy: shared ownership keeps
    // removed entries alive, and added ones wait for the next post.
    std::vector<std::shared_ptr<Observer>> snapshot;
    // A null object on either side matches any object on the other.
    for (const auto& o : observers_)
        if (o->name == name && (!object || !o->object || o->object == object)) snapshot.push_back(o);
    for (const auto& o : snapshot)
        if (!o->removed) o->cb(object);
}

}  // namespace ve
