/*
 * Completes transfers from scripted answers, with no network involved. Each started transfer takes
 * a slot whose index is its request number, and armLocked pairs that slot with its own script or
 * the default, whichever side turns up first. An answer without delay finishes the slot at once; a
 * delayed one gets a due time, checked by poll, which a task on the main thread queue keeps
 * calling while something is due. One mutex guards the slots, scripts and ticking flag; finished
 * callbacks are gathered in a Ready list and run after it is released.
 */
#include "engine/platform/ScriptedHttpTransport.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"

namespace ve {

using Ready = std::vector<std::pair<HttpTransport::Done, HttpTransferResult>>;

ScriptedHttpTransport::Answer ScriptedHttpTransport::Answer::ok(std::string body, long status) {
    Answer a;
    a.body = std::move(body);
    a.status = status;
    return a;
}

ScriptedHttpTransport::Answer ScriptedHttpTransport::Answer::failure(std::string error) {
    Answer a;
    a.networkFailure = true;
    a.status = 0;
    a.error = std::move(error);
    return a;
}

ScriptedHttpTransport::Answer ScriptedHttpTransport::Answer::cut(std::string partial, long status,
                                                                std::vector<std::string> headers) {
    Answer a;
    a.networkFailure = true;
    a.status = status;
    a.body = std::move(partial);
    a.headers = std::move(headers);
    // Counted from a.body because partial has been moved from by now; "abc" gives "scripted cut
    // after 3 bytes".
    a.error = "scripted cut after " + std::to_string(a.body.size()) + " bytes";
    return a;
}

ScriptedHttpTransport::Answer ScriptedHttpTransport::Answer::withHeaders(std::vector<std::string> lines) const {
    Answer a = *this;
    a.headers = std::move(lines);
    return a;
}

ScriptedHttpTransport::Answer ScriptedHttpTransport::Answer::after(double seconds) const {
    Answer a = *this;
    a.delaySeconds = seconds;
    return a;
}

HttpTransferResult ScriptedHttpTransport::toResult(const Answer& a, bool keepPartialBody) {
    HttpTransferResult r;
    if (a.networkFailure) {
        r.error = a.error.empty() ? "scripted network failure" : a.error;
        r.code = a.status;
        r.headers = a.headers;
        // Without the flag the bytes are dropped, as HttpTransferResult promises an empty body on
        // failure.
        if (keepPartialBody) r.body.assign(a.body.begin(), a.body.end());
        return r;
    }
    r.succeed = true;
    r.code = a.status;
    r.body.assign(a.body.begin(), a.body.end());
    r.headers = a.headers;
    return r;
}

ScriptedHttpTransport::~ScriptedHttpTransport() {
    // Every transfer is owed one done call, so those still waiting, delayed ones included, fail
    // here.
    for (auto& s : slots_)
        if (!s.finished && s.done) s.done({false, 0, {}, {}, "transport shut down"});
}

// The caller holds mutex_ and runs whatever lands in ready after unlocking. Calling it again on a
// slot that is finished or already has an answer changes nothing.
void ScriptedHttpTransport::armLocked(size_t k, Ready& ready) {
    Slot& s = slots_[k];
    if (s.finished || s.answer) return;
    auto it = scripted_.find(k);
    if (it != scripted_.end()) {
        s.answer = it->second;
        // A script serves one request and wins over the default.
        scripted_.erase(it);
    } else if (default_) {
        s.answer = default_;
    } else {
        return;
    }
    if (s.answer->delaySeconds > 0) {
        // The delay counts from this moment, when request and answer have met, not from when the
        // answer was scripted.
        s.dueAt = Clock::monotonicSeconds() + s.answer->delaySeconds;
        ensureTickingLocked();
        return;
    }
    s.finished = true;
    ready.emplace_back(std::move(s.done), toResult(*s.answer, s.transfer.keepPartialBody));
}

void ScriptedHttpTransport::ensureTickingLocked() {
    if (ticking_) return;
    // The posted task holds only a weak pointer, so a queued check does not keep the transport
    // alive.
    std::weak_ptr<ScriptedHttpTransport> weak = weak_from_this();
    if (weak.expired()) return;  // not shared-owned: the owner polls
    ticking_ = true;
    MainThreadQueue::getInstance()->post([weak] {
        if (auto self = weak.lock()) {
            {
                std::lock_guard lock(self->mutex_);
                // Cleared before poll runs; otherwise ensureTickingLocked would return early there
                // and the remaining delayed answers would get no further checks.
                self->ticking_ = false;
            }
            self->poll();
        }
    });
}

void ScriptedHttpTransport::start(HttpTransferOrder transfer, Done done) {
    Ready ready;
    {
        std::lock_guard lock(mutex_);
        slots_.push_back(Slot{std::move(transfer), std::move(done), std::nullopt, 0, false});
        armLocked(slots_.size() - 1, ready);
    }
    // Run without the lock, since a callback may start another transfer and mutex_ is not
    // recursive.
    for (auto& [d, r] : ready) d(std::move(r));
}

void ScriptedHttpTransport::answer(size_t k, Answer a) {
    Ready ready;
    {
        std::lock_guard lock(mutex_);
        // A delayed answer counts as given even before it is delivered. A script for a request not
        // yet sent can still be replaced.
        if (k < slots_.size() && (slots_[k].finished || slots_[k].answer)) {
            log("ScriptedHttpTransport: request %zu was already answered", k);
            return;
        }
        scripted_[k] = std::move(a);
        if (k < slots_.size()) armLocked(k, ready);
    }
    for (auto& [d, r] : ready) d(std::move(r));
}

void ScriptedHttpTransport::setDefaultAnswer(std::optional<Answer> a) {
    Ready ready;
    {
        std::lock_guard lock(mutex_);
        default_ = std::move(a);
        // Requests already waiting get the new default too, in request order; those holding a
        // delayed answer keep it.
        for (size_t k = 0; k < slots_.size(); ++k) armLocked(k, ready);
    }
    for (auto& [d, r] : ready) d(std::move(r));
}

size_t ScriptedHttpTransport::requestCount() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

HttpTransferOrder ScriptedHttpTransport::request(size_t k) const {
    std::lock_guard lock(mutex_);
    return k < slots_.size() ? slots_[k].transfer : HttpTransferOrder{};
}

size_t ScriptedHttpTransport::waitingCount() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (auto& s : slots_) n += !s.finished;
    return n;
}

void ScriptedHttpTransport::poll() {
    Ready ready;
    {
        std::lock_guard lock(mutex_);
        double now = Clock::monotonicSeconds();
        bool stillWaiting = false;
        for (auto& s : slots_) {
            if (s.finished || !s.answer || s.answer->delaySeconds <= 0) continue;
            if (now >= s.dueAt) {
                s.finished = true;
                ready.emplace_back(std::move(s.done), toResult(*s.answer, s.transfer.keepPartialBody));
            } else {
                stillWaiting = true;
            }
        }
        if (stillWaiting) ensureTickingLocked();
    }
    for (auto& [d, r] : ready) d(std::move(r));
}

}  // namespace ve
