#pragma once

#include <functional>
#include <map>
#include <vector>

#include "engine/core/Geometry.h"

namespace ve {

class ActionManager;
class Renderer;
class Scene;
class Scheduler;
class Touch;
class TouchDispatcher;

// Owns the frame loop and the running scene. One frame (mainLoop) does, in
// order: deliver finished async work (MainThreadQueue), run the scheduler
// (updates and timers, then actions), switch to the pending scene (old scene
// onExit + cleanup, new scene onEnter + onEnterTransitionDidFinish), draw when
// a renderer is set, drain the autorelease pool.
//
// The design canvas is 640x960 stretched over the window on both axes (exact fit).
class Director {
public:
    // Frame dt above this is clamped (a device waking from sleep); negative or NaN dt is 0.
    static constexpr float kMaxDelta = 60.0f;
    static constexpr float kDefaultDelta = 1.0f / 60.0f;

    static Director* getInstance();

    // Both take effect at the next frame. runWithScene starts with the bare scene.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return running_; }
    Scene* getNextScene() const { return next_; }

    // One frame with the time passed since the previous one read from the clock.
    void mainLoop();
    // One frame of `dt` seconds.
    void mainLoop(float dt);
    // Advances the test clock by dt (when it is on) and runs one frame of dt.
    void step(float dt);
    // Steps frames of `dt` until `seconds` have passed (the last frame takes the rest).
    void advance(float seconds, float dt = kDefaultDelta);

    // While stopped, frames only drain the autorelease pool: nothing ticks or draws.
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }

    // Not owned; null means headless (no drawing).
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* getRenderer() const { return renderer_; }

    // Runs once a replaced scene has exited and been released and the next one has
    // entered: where caches let go of what only the old scene used.
    void setSceneChangedHandler(std::function<void()> handler) { sceneChanged_ = std::move(handler); }

    // --- resolution
    void setDesignResolutionSize(float width, float height);
    Size getDesignResolutionSize() const { return design_; }
    // The window, in pixels.
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return frame_; }
    Size getWinSize() const { return design_; }
    Size getVisibleSize() const { return design_; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    float getScaleX() const;
    float getScaleY() const;
    // Window pixels (origin top-left, y down) to design points (origin bottom-left, y up).
    Vec2 convertToDesign(const Vec2& windowPixel) const;
    Vec2 convertToWindow(const Vec2& designPoint) const;

    // --- touch injection, in design points
    void handleTouchesBegin(const std::vector<int>& ids, const std::vector<Vec2>& points);
    void handleTouchesMove(const std::vector<int>& ids, const std::vector<Vec2>& points);
    void handleTouchesEnd(const std::vector<int>& ids, const std::vector<Vec2>& points);
    void handleTouchesCancel(const std::vector<int>& ids, const std::vector<Vec2>& points);
    // Single-touch conveniences (id 0) for tests and the desktop mouse.
    void touchBegin(const Vec2& p) { handleTouchesBegin({0}, {p}); }
    void touchMove(const Vec2& p) { handleTouchesMove({0}, {p}); }
    void touchEnd(const Vec2& p) { handleTouchesEnd({0}, {p}); }
    // Sees every injected touch before it is dispatched, whoever injects it (the player's
    // session recorder). Phase: 0 began, 1 moved, 2 ended, 3 cancelled.
    using TouchObserver = std::function<void(int phase, int id, const Vec2& point)>;
    void setTouchObserver(TouchObserver observer) { touchObserver_ = std::move(observer); }
    // A full tap: began and ended at p.
    void tap(const Vec2& p) {
        touchBegin(p);
        touchEnd(p);
    }

    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actionManager_; }
    TouchDispatcher* getTouchDispatcher() const { return touchDispatcher_; }

    unsigned getTotalFrames() const { return frames_; }
    float getDeltaTime() const { return dt_; }
    // Wall-clock seconds the last frame spent updating (queue, scheduler,
    // actions, scene switch) and drawing, whatever clock the game runs on.
    double getLastUpdateSeconds() const { return updateSeconds_; }
    double getLastRenderSeconds() const { return renderSeconds_; }
    static float sanitizeDelta(float dt);

    // Back to a fresh state for the next test: scenes exited and released,
    // every schedule, action, touch handler and live touch dropped, pool drained.
    void reset();

private:
    Director();
    void setNextScene();
    void dispatchTouches(int phase, const std::vector<int>& ids, const std::vector<Vec2>& points);

    Scheduler* scheduler_;
    ActionManager* actionManager_;
    TouchDispatcher* touchDispatcher_;
    Renderer* renderer_ = nullptr;
    Scene* running_ = nullptr;
    Scene* next_ = nullptr;
    std::function<void()> sceneChanged_;
    TouchObserver touchObserver_;
    std::map<int, Touch*> touches_;
    Size design_{640, 960};
    Size frame_{640, 960};
    bool animating_ = true;
    double lastTime_ = -1;
    double clockCarryMicros_ = 0;
    unsigned frames_ = 0;
    float dt_ = 0;
    double updateSeconds_ = 0;
    double renderSeconds_ = 0;
};

}  // namespace ve
