#pragma once

#include "engine/core/Layer.h"

namespace ve {
class Touch;
}

// Blocks every touch while a request is in flight. With the loading flag it
// dims the screen and spins a loading sign after 1 s, and 30 s later replaces
// the wait with a time-out box whose confirm removes the mask.
class CMask : public ve::Layer {
public:
    static constexpr int kTouchPriority = -1280;
    static constexpr const char* kNodeName = "CMask";
    static constexpr const char* kLoadingName = "CMask_loading";

    static CMask* create(int priorityOffset, bool showLoading);
    using ve::Layer::init;
    bool init(int priorityOffset, bool showLoading);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;

    void onAddLoadingAnimation();
    void onOverTimeCallback();
    void removeSelf();

private:
    int m_priorityOffset = 0;
    bool m_showLoading = false;
};
