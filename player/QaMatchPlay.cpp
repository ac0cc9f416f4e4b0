/*
 * Plays a match by taps, one look per update. The match layer is searched for afresh in the
 * running scene on every look, so no node pointer outlives a frame. start must come before the
 * updates of a run, as it resets the bot, the tap timer and what describe reports.
 */
#include "QaMatchPlay.h"

#include "QaHost.h"
#include "anchor/SetMultiplerLayer.h"
#include "engine/core/Node.h"
#include "mahjong/CMajiangGuideLayer.h"
#include "mahjong/GameOverLayer.h"
#include "mahjong/MatchLayer.h"

namespace vesmora_player {
namespace {

// The first visible node of type T under `root`, in drawing order.
template <class T>
T* findVisible(ve::Node* root) {
    // An invisible node hides its whole subtree, even children that are visible themselves.
    if (!root || !root->isVisible()) return nullptr;
    if (auto* t = dynamic_cast<T*>(root)) return t;
    for (ve::Node* child : root->getChildren())
        if (T* found = findVisible<T>(child)) return found;
    return nullptr;
}

}  // namespace

void QaMatchPlay::start(uint32_t seed) {
    bot_ = MatchAutoPlayer(seed);
    // The first look may tap at once.
    sinceTap_ = kTapInterval;
    taps_ = 0;
    sawMatch_ = false;
}

bool QaMatchPlay::update(QaHost& host, double dt) {
    sinceTap_ += dt;
    MatchLayer* match = findVisible<MatchLayer>(host.runningScene());
    if (!match) return false;
    sawMatch_ = true;
    // Checked before the tap interval, so the end is reported at once and no tap lands on the
    // settlement layer.
    if (findVisible<GameOverLayer>(match)) return true;
    if (sinceTap_ + 1e-6 < kTapInterval) return false;
    if (findVisible<CMajiangGuideLayer>(match)) {
        host.touchBegin({kGuideTapX, kGuideTapY});
        host.touchEnd({kGuideTapX, kGuideTapY});
        sinceTap_ = 0;
        ++taps_;
        return false;
    }
    // When the bot does nothing the timer is not reset, so it is asked again on the next update
    // instead of waiting another interval.
    if (bot_.act(match)) {
        sinceTap_ = 0;
        ++taps_;
    }
    return false;
}

// sawMatch_ tells a match that ended or was left from one that was never there.
std::string QaMatchPlay::describe(QaHost& host) const {
    MatchLayer* match = findVisible<MatchLayer>(host.runningScene());
    if (!match) return sawMatch_ ? "the match left the running scene" : "no match in the running scene";
    if (findVisible<SetMultiplerLayer>(match)) return "the entry dialog is still open";
    return "no settlement after " + std::to_string(taps_) + " taps";
}

}  // namespace vesmora_player
