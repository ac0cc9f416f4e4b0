#pragma once

#include "engine/core/Layer.h"

namespace ve {
class Scene;
}

// Stands in for a screen this build does not have: a box saying so whose one
// button leads back to the main map, so no scene is ever a dead end.
class CPlaceholderLayer : public ve::Layer {
public:
    static constexpr const char* kNodeName = "CPlaceholderLayer";

    // A scene named "placeholder:<layerName>" holding the layer.
    static ve::Scene* scene(const char* layerName);
    static CPlaceholderLayer* create();
    bool init() override;

    void onBackCallback();
};
