// Frame costs of the core: scheduler + actions for a crowded map, and touch dispatch.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/ActionManager.h"
#include "engine/core/Actions.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/core/TargetedTouchDelegate.h"
#include "engine/core/Touch.h"
#include "engine/core/TouchDispatcher.h"

namespace {

using namespace ve;

// A node with the smallest possible timer callback, so the time measured is the scheduler's and
// not the callback's.
class Coin : public Node {
public:
    static Coin* create() { return createAutoreleased<Coin>(); }
    void tick(float dt) { total += dt; }
    float total = 0;
};

// One frame of scheduler + action manager: 10,000 nodes, each with a 0.1 s timer
// and RepeatForever(Sequence(MoveBy, JumpBy)).
void BM_SchedulerAndActionsFrame(benchmark::State& state) {
    Clock::useTestClock(true);
    auto* d = Director::getInstance();
    d->reset();
    auto* scene = Scene::create();
    d->runWithScene(scene);
    d->step(0);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto* c = Coin::create();
        // Spreads the nodes over rows of 640: number 1300 lands at x = 20, y = 2.
        c->setPosition(static_cast<float>(i % 640), static_cast<float>(i / 640));
        scene->addChild(c);
        c->schedule(&Coin::tick, 0.1f);
        // The move by +10 and the jump by -10 cancel out, so a node is back at its start after
        // each one-second cycle and does not drift however long the run is.
        c->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, {10, 0}), JumpBy::create(0.5f, {-10, 0}, 5, 1))));
    }
    // Clears the set-up's temporaries before timing; the loop calls the two updates directly and
    // does not go through step().
    AutoreleasePool::getInstance()->drain();
    // At 1/60 s a 0.1 s timer comes due about every sixth update; the updates between only add up
    // time.
    const float dt = 1.0f / 60;
    for (auto _ : state) {
        d->getScheduler()->update(dt);
        d->getActionManager()->update(dt);
    }
    state.SetItemsProcessed(state.iterations() * n);
    d->reset();
    Clock::useTestClock(false);
}
BENCHMARK(BM_SchedulerAndActionsFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

// A touch target whose answer to a touch is fixed when it is created.
class Handler : public Ref, public TargetedTouchDelegate {
public:
    static Handler* create(bool claims) {
        auto* h = createAutoreleased<Handler>();
        h->claims = claims;
        return h;
    }
    bool init() { return true; }
    bool onTouchBegan(Touch*) override { return claims; }
    bool claims = false;
};

// One touch (began + ended) through 500 targeted handlers; only the last claims.
void BM_TouchThroughTargetedHandlers(benchmark::State& state) {
    auto* d = Director::getInstance();
    d->reset();
    auto* td = d->getTouchDispatcher();
    const int n = static_cast<int>(state.range(0));
    // Priorities cycle through 0 to 6, so the handlers are not added in priority order. With 500
    // of them the claiming one is number 499, with priority 499 % 7 = 2.
    for (int i = 0; i < n; ++i) td->addTargetedDelegate(Handler::create(i == n - 1), i % 7, true);
    AutoreleasePool::getInstance()->drain();
    // Begin and end use the same id and point, so every iteration leaves no finger down for the
    // next.
    std::vector<int> ids{0};
    std::vector<Vec2> at{{100, 100}};
    for (auto _ : state) {
        d->handleTouchesBegin(ids, at);
        d->handleTouchesEnd(ids, at);
    }
    d->reset();
}
BENCHMARK(BM_TouchThroughTargetedHandlers)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
