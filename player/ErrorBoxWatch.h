#pragma once

#include <string>
#include <vector>

#include "engine/core/Ref.h"

namespace ve {
class Node;
}

namespace vesmora_player {

// Counts the boxes a player meets because a request went wrong: the request channel's
// (tag CHttpManager::kErrorBoxTag on the scene, which the loading scene's own uses too)
// and the waiting mask's time-out box. Looked at once a frame; a box is counted once
// however long it stays up.
class ErrorBoxWatch {
public:
    // Returns the texts of the boxes that came up since the last look.
    std::vector<std::string> look(ve::Node* scene);
    int count() const { return count_; }

private:
    std::vector<ve::RefPtr<ve::Node>> up_;
    int count_ = 0;
};

}  // namespace vesmora_player
