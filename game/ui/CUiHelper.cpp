/*
 * Finds named widgets under a designer-file root and sets their text or picture. The public
 * setters come in pairs, one for a TouchGroup root and one for a Widget root, and both forward to
 * one template that needs nothing from the root but seekWidget. The lookup runs again on every
 * call, so no widget pointer is kept that could outlive its screen.
 */
#include "ui/CUiHelper.h"

#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "ui/CTextFit.h"

namespace {

template <class Root>
void labelUnder(Root* root, const char* name, const std::string& text) {
    // Covers both a null root and a name that is not found. The word `template` is required
    // because Root is a template parameter and seekWidget is itself a member template.
    if (auto* l = root ? root->template seekWidget<ve::LabelWidget>(name) : nullptr) l->setText(text);
}

// Server texts may shrink a little before they are cut.
constexpr float kFitMinScale = 0.85f;

// With `maxWidth` 170, a text measuring up to 200 (170 / 0.85) is only scaled down; a longer one
// is drawn at 0.85 and cut.
template <class Root>
void fittedLabelUnder(Root* root, const char* name, const std::string& text, float maxWidth) {
    if (auto* l = root ? root->template seekWidget<ve::LabelWidget>(name) : nullptr)
        CTextFit::fit(l, text, maxWidth, kFitMinScale);
}

template <class Root>
void frameUnder(Root* root, const char* name, const std::string& frame) {
    if (frame.empty()) return;
    if (auto* img = root ? root->template seekWidget<ve::ImageView>(name) : nullptr)
        img->loadTexture(frame, ve::TextureType::Frame);
}

}  // namespace

void CUiHelper::setLabel(ve::TouchGroup* root, const char* name, const std::string& text) {
    labelUnder(root, name, text);
}

void CUiHelper::setLabel(ve::Widget* root, const char* name, const std::string& text) {
    labelUnder(root, name, text);
}

void CUiHelper::setFittedLabel(ve::TouchGroup* root, const char* name, const std::string& text, float maxWidth) {
    fittedLabelUnder(root, name, text, maxWidth);
}

void CUiHelper::setFittedLabel(ve::Widget* root, const char* name, const std::string& text, float maxWidth) {
    fittedLabelUnder(root, name, text, maxWidth);
}

void CUiHelper::setFrame(ve::TouchGroup* root, const char* name, const std::string& frame) {
    frameUnder(root, name, frame);
}

void CUiHelper::setFrame(ve::Widget* root, const char* name, const std::string& frame) {
    frameUnder(root, name, frame);
}

ve::TouchGroup* CUiHelper::loadUi(const char* designerFile) {
    ve::TouchGroup* group = ve::TouchGroup::create();
    group->addWidget(ve::LayoutReader::widgetFromFile(designerFile ? designerFile : ""));
    return group;
}
