/*
 * Finds error boxes that are new since the last look, by comparing the boxes now on the scene with
 * those remembered in up_. Holding them by RefPtr, not bare address, keeps a new box from passing
 * for a released one.
 */
#include "ErrorBoxWatch.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "net/CHttpManager.h"
#include "ui/CMask.h"
#include "ui/CMessageBox.h"

namespace vesmora_player {

namespace {
std::string boxText(ve::Node* node) {
    auto* box = static_cast<CMessageBox*>(node);
    ve::TouchGroup* ui = box->getTouchGroup();
    // A box without its UI or label yields an empty text but is still counted.
    auto* label = ui ? ui->seekWidget<ve::LabelWidget>("Label_con") : nullptr;
    return label ? label->getStringValue() : "";
}
}  // namespace

std::vector<std::string> ErrorBoxWatch::look(ve::Node* scene) {
    std::vector<ve::RefPtr<ve::Node>> now;
    if (scene) {
        for (ve::Node* child : scene->getChildren()) {
            if (dynamic_cast<CMessageBox*>(child) && child->getTag() == CHttpManager::kErrorBoxTag)
                now.emplace_back(child);
            if (dynamic_cast<CMask*>(child))
                for (ve::Node* inner : child->getChildren())
                    if (dynamic_cast<CMessageBox*>(inner)) now.emplace_back(inner);
        }
    }
    std::vector<std::string> fresh;
    for (const ve::RefPtr<ve::Node>& box : now) {
        if (std::find(up_.begin(), up_.end(), box) != up_.end()) continue;
        ++count_;
        fresh.push_back(boxText(box.get()));
    }
    // Replaces the whole memory, so a box that left and returns counts again, and a null scene
    // clears it.
    up_ = std::move(now);
    return fresh;
}

}  // namespace vesmora_player
