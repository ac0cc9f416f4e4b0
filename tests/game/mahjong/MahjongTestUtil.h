#pragma once

#include <string>
#include <vector>

#include "engine/core/AutoreleasePool.h"
#include "engine/platform/FileUtils.h"
#include "mahjong/Card.h"

namespace mahjong_test {

// Cards by tile number (1..34), in the order given.
inline std::vector<Card*> hand(const std::vector<unsigned>& tiles) {
    std::vector<Card*> h;
    for (unsigned n : tiles) h.push_back(Card::create(n));
    return h;
}

inline std::vector<unsigned> indexes(const std::vector<Card*>& h) {
    std::vector<unsigned> out;
    for (const Card* c : h) out.push_back(c->getIndex());
    return out;
}

// Points the file lookup at the shipped tile sheet for one test, and puts the
// previous lookup back afterwards; cards made meanwhile are released.
class SheetScope {
public:
    SheetScope() {
        auto* f = ve::FileUtils::getInstance();
        root_ = f->getResourceRoot();
        paths_ = f->getSearchPaths();
        f->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
        f->setSearchPaths({"MaJiang"});
    }
    ~SheetScope() {
        ve::AutoreleasePool::getInstance()->drain();
        auto* f = ve::FileUtils::getInstance();
        f->setResourceRoot(root_);
        f->setSearchPaths(paths_);
    }
    SheetScope(const SheetScope&) = delete;
    SheetScope& operator=(const SheetScope&) = delete;

private:
    std::string root_;
    std::vector<std::string> paths_;
};

// Releases the cards made so far.
inline void drainCards() { ve::AutoreleasePool::getInstance()->drain(); }

}  // namespace mahjong_test
