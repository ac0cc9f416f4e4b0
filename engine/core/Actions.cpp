/*
 * Runs the engine's timed and instant actions on a node. An interval action turns frame time into
 * a progress from 0 to 1 in step and hands it to update, which computes the node's value from a
 * start captured in startWithTarget; starting therefore has to come before updating. Sequence,
 * Spawn and Repeat drive their children by calling update directly, converting their own progress
 * into child progress, while RepeatForever steps its child so that the child keeps its own elapsed
 * time. The containers retain their children and release them on destruction.
 */
#include "engine/core/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"

namespace ve {

namespace {
// Negative, NaN and infinite lengths all become 0, which the interval code treats as finishing at
// once. NaN needs no test of its own because d > 0 is false for it.
float sanitizeDuration(float d) {
    return (d > 0 && std::isfinite(d)) ? d : 0;
}
float clamp01(double t) {
    return static_cast<float>(std::clamp(t, 0.0, 1.0));
}
}  // namespace

// --- ActionInterval

bool ActionInterval::reached(double elapsed, double duration) {
    // Float frame times drift below exact sums; a microsecond per second absorbs it.
    return elapsed >= duration - (1e-6 + 1e-6 * duration);
}

// Gives the init methods their shared duration handling, so duration_ ends up finite and
// non-negative whatever the caller passes.
bool ActionInterval::initWithDuration(float duration) {
    duration_ = sanitizeDuration(duration);
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
}

// A bad dt counts as 0 but still leads to an update. The last step passes exactly 1 instead of a
// ratio, so the action lands on its end value even when the frame overshoots: 0.9 s plus 0.2 s on
// a 1 s action gives 1, not 1.1.
void ActionInterval::step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) dt = 0;
    elapsed_ += dt;
    // Testing for zero length first keeps the division in the other branch away from a zero
    // divisor.
    if (duration_ <= 0 || reached(elapsed_, duration_)) {
        update(1);
    } else {
        update(clamp01(elapsed_ / duration_));
    }
}

// Uses the same test as step, so an action reports done on the very step that delivered update(1).
// A zero-length action is already done before its first step.
bool ActionInterval::isDone() const {
    return reached(elapsed_, duration_);
}

// --- ActionInstant

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

// Ignores the frame time. done_ is set before update, so code called from update already sees the
// action as finished; containers that call update directly leave done_ alone.
void ActionInstant::step(float) {
    done_ = true;
    update(1);
}

// --- moves

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return createAutoreleased<MoveBy>(duration, delta);
}

bool MoveBy::init(float duration, const Vec2& delta) {
    initWithDuration(duration);
    delta_ = delta;
    return true;
}

// The start position is read here, not in init, so the same action can be run again from wherever
// the node then stands.
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target ? target->getPosition() : Vec2();
}

// Works from the stored start rather than adding increments, so rounding doesn't build up over
// frames. It also means that position changes made elsewhere during the move are overwritten.
void MoveBy::update(float t) {
    if (target_) target_->setPosition(start_ + delta_ * t);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return createAutoreleased<MoveTo>(duration, position);
}

bool MoveTo::init(float duration, const Vec2& position) {
    initWithDuration(duration);
    end_ = position;
    return true;
}

// The distance is known only once the start is, so the base class must record start_ first. From
// (10, 0) to (40, 0), delta_ becomes (30, 0) and MoveBy::update does the rest.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    delta_ = end_ - start_;
}

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    return createAutoreleased<JumpBy>(duration, delta, height, jumps);
}

bool JumpBy::init(float duration, const Vec2& delta, float height, int jumps) {
    initWithDuration(duration);
    delta_ = delta;
    height_ = height;
    // A negative count becomes 0, which makes the path a straight line without arcs.
    jumps_ = std::max(jumps, 0);
    return true;
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target ? target->getPosition() : Vec2();
}

// Each jump is the parabola 4 * frac * (1 - frac), which is 0 at both ends and 1 in the middle.
// With 2 jumps and t = 0.25, frac is 0.5 and the node is a full height_ above the line; at t = 1,
// frac wraps to 0, so it lands exactly on the delta.
void JumpBy::update(float t) {
    if (!target_) return;
    float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
    float y = height_ * 4 * frac * (1 - frac) + delta_.y * t;
    target_->setPosition(start_ + Vec2(delta_.x * t, y));
}

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps) {
    return createAutoreleased<JumpTo>(duration, position, height, jumps);
}

// The delta passed on is a placeholder; startWithTarget replaces it once the start position is
// known.
bool JumpTo::init(float duration, const Vec2& position, float height, int jumps) {
    JumpBy::init(duration, Vec2(), height, jumps);
    end_ = position;
    return true;
}

void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    delta_ = end_ - start_;
}

// --- rotate, scale, fade

RotateBy* RotateBy::create(float duration, float deltaAngle) {
    return createAutoreleased<RotateBy>(duration, deltaAngle);
}

bool RotateBy::init(float duration, float deltaAngle) {
    initWithDuration(duration);
    delta_ = deltaAngle;
    return true;
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target ? target->getRotation() : 0;
}

void RotateBy::update(float t) {
    if (target_) target_->setRotation(start_ + delta_ * t);
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return createAutoreleased<ScaleTo>(duration, scale, scale);
}
ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    return createAutoreleased<ScaleTo>(duration, sx, sy);
}

bool ScaleTo::init(float duration, float sx, float sy) {
    initWithDuration(duration);
    endX_ = sx;
    endY_ = sy;
    return true;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) {
        startX_ = target->getScaleX();
        startY_ = target->getScaleY();
    }
}

void ScaleTo::update(float t) {
    if (!target_) return;
    target_->setScaleX(startX_ + (endX_ - startX_) * t);
    target_->setScaleY(startY_ + (endY_ - startY_) * t);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return createAutoreleased<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, uint8_t opacity) {
    initWithDuration(duration);
    to_ = opacity;
    return true;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target ? target->getOpacity() : 255;
}

void FadeTo::update(float t) {
    // Rounds to the nearest level instead of truncating: fading from 255 to 0 at t = 0.5 gives
    // 127.5, stored as 128.
    if (target_) target_->setOpacity(static_cast<uint8_t>(std::lround(from_ + (to_ - from_) * t)));
}

FadeIn* FadeIn::create(float duration) {
    return createAutoreleased<FadeIn>(duration);
}
bool FadeIn::init(float duration) {
    return FadeTo::init(duration, 255);
}
// The base call fills from_ with the node's current opacity, so the fixed start value has to be
// written after it. FadeOut depends on the same order.
void FadeIn::startWithTarget(Node* target) {
    FadeTo::startWithTarget(target);
    from_ = 0;
}

FadeOut* FadeOut::create(float duration) {
    return createAutoreleased<FadeOut>(duration);
}
bool FadeOut::init(float duration) {
    return FadeTo::init(duration, 0);
}
void FadeOut::startWithTarget(Node* target) {
    FadeTo::startWithTarget(target);
    from_ = 255;
}

DelayTime* DelayTime::create(float duration) {
    return createAutoreleased<DelayTime>(duration);
}

// --- Sequence

namespace {
// Tolerance for child boundaries, which are recovered from a float progress.
double boundaryTolerance(double total) {
    // The relative part covers the rounding of a float progress scaled up by the total; for a
    // total of 10 s the tolerance is 3 microseconds.
    return 1e-6 + 2e-7 * total;
}
}  // namespace

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return createAutoreleased<Sequence>(actions);
}

Sequence::~Sequence() {
    for (auto* a : actions_) a->release();
}

// Stores running end times next to the children, so both vectors share indexes; null entries are
// skipped in both. Durations 1, 0 and 2 give ends of 1, 1 and 3. The sum is kept in double to
// limit rounding before it is narrowed.
bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    double total = 0;
    for (auto* a : actions) {
        if (!a) continue;
        a->retain();
        actions_.push_back(a);
        total += a->getDuration();
        ends_.push_back(total);
    }
    initWithDuration(static_cast<float>(total));
    return true;
}

// Children aren't started here. Each one starts when its turn comes, so a MoveBy later in the list
// begins from where the earlier ones left the node.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

// At most one child is running at a time, and only that one needs stopping; finished children were
// stopped in update.
void Sequence::stop() {
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

// Finishes every child whose end has passed, then gives the current one its share. With ends 1, 1
// and 3 and t = 0.5, now is 1.5: the first two complete in order and the third gets (1.5 - 1) / 2
// = 0.25. A long frame thus skips no child, not even a zero-length one.
void Sequence::update(float t) {
    double now = t >= 1 ? duration_ : static_cast<double>(t) * duration_;
    double tol = boundaryTolerance(duration_);
    // target_ is tested again on each pass because a child's update can run callbacks that stop
    // this sequence.
    while (target_ && current_ < actions_.size()) {
        FiniteTimeAction* child = actions_[current_];
        if (!currentStarted_) {
            child->startWithTarget(target_);
            currentStarted_ = true;
        }
        double end = ends_[current_];
        // At full progress the remaining children complete regardless of rounding in their end
        // times.
        if (t >= 1 || now >= end - tol) {
            child->update(1);
            child->stop();
            currentStarted_ = false;
            ++current_;
            continue;
        }
        double start = current_ ? ends_[current_ - 1] : 0;
        double d = child->getDuration();
        // The tolerance can let a child begin slightly before its nominal start, making the ratio
        // a tiny negative number; clamping turns that into 0.
        child->update(d > 0 ? clamp01((now - start) / d) : 1);
        break;
    }
}

// --- Spawn

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return createAutoreleased<Spawn>(actions);
}

Spawn::~Spawn() {
    for (auto* a : actions_) a->release();
}

// The spawn lasts as long as its longest child; an empty list gives a length of 0.
bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    float longest = 0;
    for (auto* a : actions) {
        if (!a) continue;
        a->retain();
        actions_.push_back(a);
        longest = std::max(longest, a->getDuration());
    }
    finished_.assign(actions_.size(), false);
    initWithDuration(longest);
    return true;
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    for (auto* a : actions_) a->startWithTarget(target);
}

// Children that finished early were already stopped in update, so finished_ limits this to those
// still running. Marking them all finished makes later updates do nothing until the next start.
void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) actions_[i]->stop();
    finished_.assign(actions_.size(), true);
    ActionInterval::stop();
}

void Spawn::update(float t) {
    double now = t >= 1 ? duration_ : static_cast<double>(t) * duration_;
    double tol = boundaryTolerance(duration_);
    for (size_t i = 0; i < actions_.size() && target_; ++i) {
        if (finished_[i]) continue;
        double d = actions_[i]->getDuration();
        bool end = t >= 1 || now >= d - tol;
        // A zero-length child counts as ended from now = 0, so it takes the first branch and now /
        // d never divides by zero.
        actions_[i]->update(end ? 1.0f : clamp01(now / d));
        if (end) {
            finished_[i] = true;
            actions_[i]->stop();
        }
    }
}

// --- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    return createAutoreleased<Repeat>(action, times);
}

Repeat::~Repeat() {
    if (inner_) inner_->release();
}

// Rejects a null action before anything is retained, which is why the destructor checks inner_.
bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    if (!action) return false;
    inner_ = action;
    inner_->retain();
    times_ = times;
    initWithDuration(static_cast<float>(static_cast<double>(action->getDuration()) * times));
    return true;
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    done_ = 0;
    innerRunning_ = false;
}

void Repeat::stop() {
    if (innerRunning_) inner_->stop();
    innerRunning_ = false;
    ActionInterval::stop();
}

// Progress is measured in rounds. With 3 times and t = 0.5, rounds is 1.5: one round is completed
// with update(1), then the inner action is started again and gets 0.5. Several rounds passed in
// one frame are each played to the end, so callbacks inside them still run.
void Repeat::update(float t) {
    if (times_ == 0) return;
    double rounds = t >= 1 ? times_ : static_cast<double>(t) * times_;
    // The small addition before floor lets a round that rounding left just short, such as
    // 1.9999999, count as complete; the minimum keeps it from exceeding times_.
    auto complete =
        static_cast<unsigned>(std::min<double>(times_, std::floor(rounds + 1e-6 + 2e-7 * times_)));
    if (inner_->getDuration() <= 0) complete = t >= 1 ? times_ : complete;
    while (target_ && done_ < complete) {
        if (!innerRunning_) inner_->startWithTarget(target_);
        inner_->update(1);
        inner_->stop();
        innerRunning_ = false;
        ++done_;
    }
    // Leaves once all the rounds are done, so the inner action isn't started an extra time.
    if (!target_ || done_ >= times_) return;
    if (!innerRunning_) {
        inner_->startWithTarget(target_);
        innerRunning_ = true;
    }
    inner_->update(clamp01(rounds - done_));
}

// --- RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return createAutoreleased<RepeatForever>(action);
}

RepeatForever::~RepeatForever() {
    if (inner_) inner_->release();
}

bool RepeatForever::init(ActionInterval* action) {
    if (!action) return false;
    inner_ = action;
    inner_->retain();
    return true;
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    inner_->step(dt);
    // A long frame may span several rounds; each restart gets the time left over.
    for (int guard = 0; target_ && inner_->isDone() && guard < 100000; ++guard) {
        // For a 0.5 s action and a 1.2 s frame, 0.7 s is left after the first round and 0.2 s
        // after the second, so the third stands at 0.2 s. It must be read before the restart
        // resets the elapsed time.
        double over = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        inner_->startWithTarget(target_);
        if (inner_->getDuration() <= 0) break;  // zero-length rounds: one per frame
        // isDone tolerates finishing slightly early, so the leftover may be just below zero.
        inner_->step(static_cast<float>(std::max(0.0, over)));
    }
}

// --- instant actions

CallFunc* CallFunc::create(std::function<void()> fn) {
    return create(Callback<>::function(std::move(fn)));
}
CallFunc* CallFunc::create(const Callback<>& cb) {
    return createAutoreleased<CallFunc>(cb);
}
bool CallFunc::init(const Callback<>& cb) {
    cb_ = cb;
    return true;
}
void CallFunc::update(float) {
    cb_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    return create(Callback<Node*>::function(std::move(fn)));
}
CallFuncN* CallFuncN::create(const Callback<Node*>& cb) {
    return createAutoreleased<CallFuncN>(cb);
}
bool CallFuncN::init(const Callback<Node*>& cb) {
    cb_ = cb;
    return true;
}
void CallFuncN::update(float) {
    // The callback retains its own target, which may be a different object or null, so the node
    // passed as the argument needs its own reference for the call.
    RefPtr<Node> keep(target_);
    cb_(target_);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    return createAutoreleased<RemoveSelf>(cleanup);
}

void RemoveSelf::update(float) {
    if (!target_) return;
    // The parent may hold the last reference, so the node is kept alive until the removal has
    // returned.
    RefPtr<Node> keep(target_);
    target_->removeFromParentAndCleanup(cleanup_);
}

}  // namespace ve
