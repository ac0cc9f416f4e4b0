#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/HttpTransport.h"

namespace ve {

// In-process answers for tests. Requests are numbered 0, 1, 2... in the order
// they reach the transport; `answer(k, ...)` scripts request k, before or after
// it was sent. Unscripted requests wait (or get the default answer, if set).
//
// Delays are measured on ve::Clock::monotonicSeconds (the test clock when it is
// on) from the moment request and answer both exist. While something waits on
// a delay, the transport re-posts a check onto ve::MainThreadQueue, so the
// frame loop's drain polls it once per frame; the completion is then posted
// and runs in the next frame's drain. So an answer with delay d is delivered in
// the second frame whose start is at or past d. For this the transport must be
// owned by a std::shared_ptr (as HttpClient::setTransport does); otherwise call
// poll() yourself. Never drain the queue "until empty" while a delay is pending.
class ScriptedHttpTransport : public HttpTransport, public std::enable_shared_from_this<ScriptedHttpTransport> {
public:
    struct Answer {
        long status = 200;
        std::string body;
        std::vector<std::string> headers;
        bool networkFailure = false;
        std::string error;
        double delaySeconds = 0;

        static Answer ok(std::string body, long status = 200);
        static Answer failure(std::string error = "scripted network failure");
        // The link broke after `partial` of the body arrived: a failure that hands the bytes back
        // when the request asked to keep a partial body.
        static Answer cut(std::string partial, long status = 200, std::vector<std::string> headers = {});
        Answer after(double seconds) const;
        Answer withHeaders(std::vector<std::string> lines) const;
    };

    ScriptedHttpTransport() = default;
    ~ScriptedHttpTransport() override;  // requests still waiting fail

    void start(HttpTransferOrder transfer, Done done) override;

    void answer(size_t k, Answer a);
    // Answer for every request not scripted by index; nullopt: let them wait.
    void setDefaultAnswer(std::optional<Answer> a);

    // Requests seen so far, in order.
    size_t requestCount() const;
    HttpTransferOrder request(size_t k) const;
    // Sent but not yet handed back.
    size_t waitingCount() const;

    // Hands back every answer whose time has come.
    void poll();

private:
    struct Slot {
        HttpTransferOrder transfer;
        Done done;
        std::optional<Answer> answer;
        double dueAt = 0;
        bool finished = false;
    };
    void armLocked(size_t k, std::vector<std::pair<Done, HttpTransferResult>>& ready);
    void ensureTickingLocked();
    static HttpTransferResult toResult(const Answer& a, bool keepPartialBody);

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::map<size_t, Answer> scripted_;
    std::optional<Answer> default_;
    bool ticking_ = false;
};

}  // namespace ve
