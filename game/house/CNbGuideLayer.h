#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/core/Callback.h"
#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "house/GuideStep.h"

namespace ve {
class ClippingNode;
class Touch;
}  // namespace ve

// The newbie guide overlay: dims the screen except a pulsing round hole with a
// finger beside it, and swallows every touch; a tap inside the hole runs the
// guided action and closes the overlay.
class CNbGuideLayer : public ve::Layer {
public:
    static constexpr int kTouchPriority = -1282;
    static constexpr int kPolygonVertices = 200;
    static constexpr const char* kNodeName = "CNbGuideLayer";
    static constexpr std::uint8_t kDimOpacity = 150;
    // The soft rim around the hole: clear up to the radius, the full dim at radius / share.
    static constexpr const char* kRimFile = "guide_hole.png";
    static constexpr float kRimInnerShare = 0.75f;
    // The rim picture's radius over the hole's outer radius ("guide_hole.png" is drawn for it).
    static constexpr float kRimOverreach = 1.06f;

    // Done flags are per player and step ("<UserID>guide<step>"), kept in the settings store.
    static bool getStepGuided(GuideStep step);
    static void setStepGuided(GuideStep step);

    // `centre` is in the coordinates of the parent the guide is added to.
    static CNbGuideLayer* create(const ve::Vec2& centre, int radius, ve::Ref* target, const ve::Callback<>& action);
    template <class T>
    static CNbGuideLayer* create(const ve::Vec2& centre, int radius, T* target,
                                 std::type_identity_t<void (T::*)()> action) {
        return create(centre, radius, static_cast<ve::Ref*>(target),
                      target && action ? ve::Callback<>(target, action) : ve::Callback<>());
    }
    using ve::Layer::init;
    virtual bool init(const ve::Vec2& centre, int radius, ve::Ref* target, const ve::Callback<>& action);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    // While off, a tap in the hole is swallowed like any other (the guided
    // action is not ready yet); the overlay stays.
    void setAcceptsTaps(bool on) { m_bAcceptsTaps = on; }
    bool acceptsTaps() const { return m_bAcceptsTaps; }
    // Strictly closer than the radius to the centre (parent coordinates).
    bool isInsideHole(const ve::Vec2& parentPoint) const;

    const ve::Vec2& getCentre() const { return m_centre; }
    // Where the hole is drawn (own coordinates): the centre, moved just enough
    // that the lit circle stays inside the window. Taps still count from the centre.
    ve::Vec2 getShownCentre() const;
    ve::Node* getFinger() const { return m_pFinger; }
    int getRadius() const { return m_nRadius; }
    ve::ClippingNode* getClipper() const { return m_pClipper; }

private:
    ve::Vec2 m_centre;
    int m_nRadius = 0;
    ve::Ref* m_pTarget = nullptr;
    ve::Callback<> m_action;
    bool m_bAcceptsTaps = true;
    ve::ClippingNode* m_pClipper = nullptr;
    ve::Node* m_pDim = nullptr;
    ve::Node* m_pRim = nullptr;
    ve::Node* m_pFinger = nullptr;

    void placeInsideWindow();
};
