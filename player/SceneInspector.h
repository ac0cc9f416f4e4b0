#pragma once

#include <json/json.h>

#include <string>

namespace ve {
class Node;
}

namespace vesmora_player {

// Reads what a script can check on a node, whatever its kind.
class SceneInspector {
public:
    // The class name without its namespace ("Sprite", "CMessageBox").
    static std::string kindOf(const ve::Node* node);
    // A label's or text field's text, a button's title; false when the node has none.
    static bool textOf(const ve::Node* node, std::string& text);
    // The picture a sprite, image or button shows ("" when none or unknown).
    static std::string textureOf(const ve::Node* node);
    // The node tree as JSON (see docs/qa-scripts.md).
    static Json::Value dump(const ve::Node* node);
};

}  // namespace vesmora_player
