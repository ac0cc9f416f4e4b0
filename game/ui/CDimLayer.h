#pragma once

#include <cstdint>

#include "engine/render/LayerColor.h"

// The black veil under a modal box or the waiting mask. However many of them
// stack on a scene, only the one drawn last shows: the screen under all of them
// is dimmed once, and a box under the top one is dimmed with the scene.
class CDimLayer : public ve::LayerColor {
public:
    static constexpr std::uint8_t kOpacity = 50;

    // Covers the window from (0, 0).
    static CDimLayer* create(std::uint8_t opacity = kOpacity);

    ~CDimLayer() override;
    void onEnter() override;
    void onExit() override;
    void draw(ve::Renderer* renderer, const ve::AffineTransform& transform) override;

    // Whether this veil is the one its scene shows: on the stage, visible up to
    // its scene, and no other such veil of the scene drawn after it.
    bool isShown() const;
};
