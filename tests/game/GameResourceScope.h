#pragma once

#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/platform/FileUtils.h"
#include "ui/CommonFunction.h"

namespace gametest {

// Points the file utilities at the source tree's resources with the game's search paths for one
// test, and puts the previous root and paths back afterwards.
class GameResourceScope {
public:
    void enter() {
        auto* fu = ve::FileUtils::getInstance();
        savedRoot_ = fu->getResourceRoot();
        savedPaths_ = fu->getSearchPaths();
        fu->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
        fu->setSearchPaths(AppDelegate::searchPaths());
        CommonFunction::clearTableCache();
    }
    void restore() {
        auto* fu = ve::FileUtils::getInstance();
        fu->setResourceRoot(savedRoot_);
        fu->setSearchPaths(savedPaths_);
        CommonFunction::clearTableCache();
    }

private:
    std::string savedRoot_;
    std::vector<std::string> savedPaths_;
};

}  // namespace gametest
