/*
 * Describes nodes to QA scripts by their real C++ type, found with typeid and dynamic_cast, so
 * node classes need no code of their own for it. dump() joins the three readers kindOf(), textOf()
 * and textureOf() with the layout values and calls itself for the children. Nothing here changes a
 * node or keeps state between calls. The readers accept null, but dump() needs a real node.
 */
#include "SceneInspector.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/Node.h"
#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelBMFontWidget.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TextFieldWidget.h"
#include "ui/CInputBox.h"

namespace vesmora_player {
namespace {

Json::Value pair(float a, float b) {
    Json::Value v(Json::arrayValue);
    v.append(a);
    v.append(b);
    return v;
}

}  // namespace

std::string SceneInspector::kindOf(const ve::Node* node) {
    if (!node) return "";
    // Node has virtual functions, so typeid gives the class of the object and not just Node. On a
    // null pointer it would throw, hence the test above.
    const char* mangled = typeid(*node).name();
    int status = 0;
    // __cxa_demangle() returns memory from malloc(), which must go back through free() and not
    // delete. If it fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // "ve::Sprite" has its last "::" at 2, so the name starts at 4: "Sprite". A class outside any
    // namespace keeps its whole name.
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The first cast that fits decides, so a class derived from another one in this chain must be
// tested before it. True means the node can hold text, which may still be empty; on false, text is
// unchanged.
bool SceneInspector::textOf(const ve::Node* node, std::string& text) {
    if (auto* box = dynamic_cast<const CInputBox*>(node)) {
        text = box->GetContent();
    } else if (auto* l = dynamic_cast<const ve::LabelWidget*>(node)) {
        text = l->getStringValue();
    } else if (auto* b = dynamic_cast<const ve::Button*>(node)) {
        text = b->getTitleText();
    } else if (auto* f = dynamic_cast<const ve::TextFieldWidget*>(node)) {
        text = f->getStringValue();
    } else if (auto* bw = dynamic_cast<const ve::LabelBMFontWidget*>(node)) {
        text = bw->getStringValue();
    } else if (auto* label = dynamic_cast<const ve::Label*>(node)) {
        text = label->getString();
    } else if (auto* bm = dynamic_cast<const ve::LabelBMFont*>(node)) {
        text = bm->getString();
    } else {
        return false;
    }
    return true;
}

// A button gives the picture of its normal state, whatever state it is in. Only a sprite's path is
// cut to the file name, "ui/gold.png" to "gold.png"; the widgets' names are returned as they hold
// them.
std::string SceneInspector::textureOf(const ve::Node* node) {
    if (auto* img = dynamic_cast<const ve::ImageView*>(node)) return img->getTextureName();
    if (auto* b = dynamic_cast<const ve::Button*>(node)) return b->getTextureNormalName();
    if (auto* s = dynamic_cast<const ve::Sprite*>(node)) {
        if (const ve::Texture* t = s->getTexture()) {
            const std::string& path = t->getPath();
            size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }
    }
    return "";
}

// Hidden nodes are written too, with their subtrees, so a reader has to look at "visible" on the
// parents as well.
Json::Value SceneInspector::dump(const ve::Node* node) {
    Json::Value v(Json::objectValue);
    v["kind"] = kindOf(node);
    v["name"] = node->getName();
    v["tag"] = node->getTag();
    v["z"] = node->getLocalZOrder();
    v["position"] = pair(node->getPosition().x, node->getPosition().y);
    // "position" is relative to the parent; this is the same anchor point in world space, which
    // can be compared between nodes with different parents.
    ve::Vec2 world = node->convertToWorldSpace(node->getAnchorPointInPoints());
    v["world"] = pair(world.x, world.y);
    v["anchor"] = pair(node->getAnchorPoint().x, node->getAnchorPoint().y);
    v["size"] = pair(node->getContentSize().width, node->getContentSize().height);
    v["visible"] = node->isVisible();
    std::string text;
    // The key is present for each node that can hold text, even when that is empty, while
    // "texture" is left out when there is none.
    if (textOf(node, text)) v["text"] = text;
    std::string texture = textureOf(node);
    if (!texture.empty()) v["texture"] = texture;
    Json::Value children(Json::arrayValue);
    for (const ve::Node* child : node->getChildren()) children.append(dump(child));
    v["children"] = children;
    return v;
}

}  // namespace vesmora_player
