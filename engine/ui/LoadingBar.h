#pragma once

#include <memory>

#include "engine/ui/Widget.h"

namespace ve {

class WidgetImage;

// A bar picture cut to a percentage of its width, filling from the left (or
// from the right when reversed).
class LoadingBar : public Widget {
public:
    static LoadingBar* create();
    LoadingBar();
    ~LoadingBar() override;
    bool init() override;

    void loadTexture(const std::string& name, TextureType type = TextureType::File);
    bool hasTexture() const;
    // Clamped to 0..100.
    void setPercent(float percent);
    float getPercent() const { return percent_; }
    void setReverse(bool fromRight);
    bool isReverse() const { return reverse_; }
    void setSizeFromTexture(bool on);
    bool isSizeFromTexture() const { return sizeFromTexture_; }

    const char* getTypeName() const override { return "LoadingBar"; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    void onSizeChanged() override;

private:
    void adaptSize();

    std::unique_ptr<WidgetImage> image_;
    float percent_ = 100;
    bool reverse_ = false;
    bool sizeFromTexture_ = true;
    bool adapting_ = false;
};

}  // namespace ve
