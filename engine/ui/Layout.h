#pragma once

#include <memory>

#include "engine/ui/Widget.h"

namespace ve {

class WidgetImage;

// A panel: a container widget with an optional background colour and picture.
// Anchor (0, 0) by default; not touch-enabled unless asked (then it blocks
// touches over its whole rectangle).
class Layout : public Widget {
public:
    static Layout* create();
    Layout();
    ~Layout() override;
    bool init() override;

    void setBackGroundColorEnabled(bool on) { colorEnabled_ = on; }
    bool isBackGroundColorEnabled() const { return colorEnabled_; }
    void setBackGroundColor(const Color3B& c) { bgColor_ = c; }
    const Color3B& getBackGroundColor() const { return bgColor_; }
    void setBackGroundColorOpacity(uint8_t o) { bgOpacity_ = o; }
    uint8_t getBackGroundColorOpacity() const { return bgOpacity_; }

    // Stretched over the panel; nine-sliced when cap insets are set. "" removes it.
    void setBackGroundImage(const std::string& name, TextureType type = TextureType::File);
    void setBackGroundImageCapInsets(const Rect& insets);
    bool hasBackGroundImage() const;

    const char* getTypeName() const override { return "Panel"; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    void onSizeChanged() override;

private:
    bool colorEnabled_ = false;
    Color3B bgColor_{0, 0, 0};
    uint8_t bgOpacity_ = 255;
    std::unique_ptr<WidgetImage> bgImage_;
};

}  // namespace ve
