#pragma once

#include <vector>

namespace ve {

class Ref;

// The per-frame pool: objects added here lose one reference when the pool is drained.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();

    void addObject(Ref* obj);
    // Releases everything added so far, including objects added while draining.
    void drain();
    bool contains(const Ref* obj) const;
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

}  // namespace ve
