/*
 * Drives the game one frame at a time, switches scenes between updates and drawing, maps window
 * pixels to design points and turns raw finger data into tracked touches. Real time enters through
 * mainLoop() and simulated time through advance() and step(); both paths end in mainLoop(dt).
 * Scene changes and touches can be requested at any point: a scene waits in next_ until the frame
 * reaches the switch, while touches go to the dispatcher at once. The director holds one reference
 * on the running scene, one on the pending scene and one on each live touch, and reset() gives
 * them all back.
 */
#include "engine/core/Director.h"

#include <chrono>
#include <cmath>

#include "engine/core/ActionManager.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Renderer.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"
#include "engine/core/TouchDispatcher.h"

namespace ve {

Director* Director::getInstance() {
    // Lives for the process: nodes destroyed late still reach the scheduler.
    static Director* d = new Director;
    return d;
}

Director::Director()
    : scheduler_(new Scheduler), actionManager_(new ActionManager), touchDispatcher_(new TouchDispatcher) {}

float Director::sanitizeDelta(float dt) {
    if (!(dt > 0)) return 0;  // negative or NaN
    if (dt > kMaxDelta) return kMaxDelta;
    return dt;
}

void Director::runWithScene(Scene* scene) {
    replaceScene(scene);
}

// The pending scene is retained here, and that reference later passes to running_. A second call
// before the switch wins: the earlier pending scene is released without ever being entered. Asking
// again for the scene already pending changes nothing, so it is not retained twice.
void Director::replaceScene(Scene* scene) {
    if (!scene) {
        log("Director::replaceScene: null scene ignored");
        return;
    }
    if (scene == next_) return;
    scene->retain();
    if (next_) next_->release();
    next_ = scene;
}

void Director::setNextScene() {
    Scene* old = running_;
    Scene* incoming = next_;
    // Cleared before any scene callback runs, so a replaceScene() made from onExit or onEnter
    // stays pending for the next frame.
    next_ = nullptr;
    if (incoming == old) {
        // The running scene was requested again: it keeps running without exit or enter, and only
        // the extra reference is dropped.
        if (incoming) incoming->release();
        return;
    }
    running_ = incoming;
    if (old) {
        old->onExit();
        old->cleanup();
        old->release();
    }
    if (running_) {
        running_->onEnter();
        running_->onEnterTransitionDidFinish();
    }
    // The first scene replaces nothing, so the handler is not called for it.
    if (old && sceneChanged_) sceneChanged_();
}

void Director::mainLoop() {
    double now = Clock::monotonicSeconds();
    // A negative lastTime_ means there is no earlier frame to measure from, so this frame gets a
    // dt of 0.
    float dt = lastTime_ < 0 ? 0 : static_cast<float>(now - lastTime_);
    lastTime_ = now;
    mainLoop(dt);
}

void Director::mainLoop(float dt) {
    dt = sanitizeDelta(dt);
    dt_ = dt;
    if (animating_) {
        using WallClock = std::chrono::steady_clock;
        const auto start = WallClock::now();
        ++frames_;
        MainThreadQueue::getInstance()->drain();
        scheduler_->update(dt);
        actionManager_->update(dt * scheduler_->getTimeScale());
        // Switching after both updates means the old scene is not torn down beneath its own timers
        // or actions, and a scene requested during them is drawn in this same frame.
        if (next_) setNextScene();
        const auto updated = WallClock::now();
        updateSeconds_ = std::chrono::duration<double>(updated - start).count();
        renderSeconds_ = 0;
        if (renderer_) {
            renderer_->beginFrame();
            if (running_) running_->visit(renderer_, AffineTransform::identity());
            renderer_->endFrame();
            renderSeconds_ = std::chrono::duration<double>(WallClock::now() - updated).count();
        }
    }
    AutoreleasePool::getInstance()->drain();
}

void Director::step(float dt) {
    dt = sanitizeDelta(dt);
    if (Clock::isTestClock()) {
        // The clock counts whole microseconds; carry the rounding so long runs don't drift.
        clockCarryMicros_ += static_cast<double>(dt) * 1e6;
        // At 1/60 s a frame is about 16666.67 microseconds, so three frames advance the clock by
        // 16667, 16666 and 16667, which is 50000 in total. The carry goes negative after rounding
        // up.
        double whole = std::round(clockCarryMicros_);
        clockCarryMicros_ -= whole;
        if (whole > 0) Clock::advanceTestClock(whole / 1e6);
    }
    mainLoop(dt);
}

void Director::advance(float seconds, float dt) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    dt = sanitizeDelta(dt);
    if (dt <= 0) dt = kDefaultDelta;
    double left = seconds;
    // Whole frames first; the last frame takes the remainder.
    while (left > 1e-9) {
        // For 0.05 s at a dt of 0.02 the frames are 0.02, 0.02 and 0.01. The small slack lets a
        // remainder barely longer than dt run as one frame instead of leaving a sliver.
        float d = left >= dt * (1 + 1e-6) ? dt : static_cast<float>(left);
        step(d);
        left -= d;
    }
}

void Director::stopAnimation() {
    animating_ = false;
}

void Director::startAnimation() {
    animating_ = true;
    lastTime_ = -1;  // no giant first frame after a pause
}

void Director::setDesignResolutionSize(float width, float height) {
    // Written as a negated test so that NaN is refused too. Sizes must stay above zero because the
    // scale and conversion methods divide by them.
    if (!(width > 0) || !(height > 0)) return;
    design_ = {width, height};
}

void Director::setFrameSize(float width, float height) {
    if (!(width > 0) || !(height > 0)) return;
    frame_ = {width, height};
}

float Director::getScaleX() const {
    return frame_.width / design_.width;
}
float Director::getScaleY() const {
    return frame_.height / design_.height;
}

Vec2 Director::convertToDesign(const Vec2& px) const {
    // With a 320x480 window on the 640x960 canvas both scales are 0.5, so pixel (160, 120) becomes
    // (320, 720).
    return {px.x / getScaleX(), design_.height - px.y / getScaleY()};
}

Vec2 Director::convertToWindow(const Vec2& p) const {
    return {p.x * getScaleX(), (design_.height - p.y) * getScaleY()};
}

namespace {
// The order matches the phase numbers 0 to 3 that touch observers receive.
enum { kBegan, kMoved, kEnded, kCancelled };
}

void Director::dispatchTouches(int phase, const std::vector<int>& ids, const std::vector<Vec2>& points) {
    size_t n = std::min(ids.size(), points.size());
    // Observers run before filtering, so they also see repeated begins and unknown fingers that
    // are dropped below.
    if (touchObserver_)
        for (size_t i = 0; i < n; ++i) touchObserver_(phase, ids[i], points[i]);
    std::vector<Touch*> batch;
    std::vector<RefPtr<Touch>> keep;
    for (size_t i = 0; i < n; ++i) {
        int id = ids[i];
        auto it = touches_.find(id);
        Touch* t = nullptr;
        if (phase == kBegan) {
            if (it != touches_.end()) continue;  // a finger cannot go down twice
            t = new Touch;
            t->init(id, points[i]);
            touches_[id] = t;
        } else {
            if (it == touches_.end()) continue;  // unknown finger
            t = it->second;
            t->setLocation(points[i]);
        }
        keep.emplace_back(t);
        batch.push_back(t);
    }
    if (batch.empty()) return;
    if (phase == kEnded || phase == kCancelled) {
        // Finished fingers leave the map before the handlers run, so a handler can begin a new
        // touch with the same id.
        for (Touch* t : batch) {
            touches_.erase(t->getID());
            t->release();  // `keep` holds it until the dispatch is over
        }
    }
    switch (phase) {
        case kBegan:
            touchDispatcher_->touchesBegan(batch);
            break;
        case kMoved:
            touchDispatcher_->touchesMoved(batch);
            break;
        case kEnded:
            touchDispatcher_->touchesEnded(batch);
            break;
        default:
            touchDispatcher_->touchesCancelled(batch);
            break;
    }
}

void Director::handleTouchesBegin(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    dispatchTouches(kBegan, ids, points);
}
void Director::handleTouchesMove(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    dispatchTouches(kMoved, ids, points);
}
void Director::handleTouchesEnd(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    dispatchTouches(kEnded, ids, points);
}
void Director::handleTouchesCancel(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    dispatchTouches(kCancelled, ids, points);
}

void Director::reset() {
    if (next_) {
        // A pending scene was never entered, so it is released without onExit or cleanup.
        next_->release();
        next_ = nullptr;
    }
    if (running_) {
        Scene* old = running_;
        running_ = nullptr;
        old->onExit();
        old->cleanup();
        old->release();
    }
    for (auto& [id, t] : touches_) t->release();
    touches_.clear();
    scheduler_->unscheduleAll();
    scheduler_->setTimeScale(1);
    actionManager_->removeAllActions();
    touchDispatcher_->removeAllDelegates();
    touchDispatcher_->setDispatchEvents(true);
    // Drained after the scenes, schedules and actions are gone, so objects autoreleased during
    // that teardown are let go as well.
    AutoreleasePool::getInstance()->drain();
    renderer_ = nullptr;
    design_ = {640, 960};
    frame_ = {640, 960};
    animating_ = true;
    lastTime_ = -1;
    clockCarryMicros_ = 0;
    frames_ = 0;
    dt_ = 0;
}

}  // namespace ve
