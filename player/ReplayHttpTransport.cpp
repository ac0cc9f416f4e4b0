/*
 * Answers the game's requests from a recording and checks that the game behaves as it did then.
 * start() files the callback under the request's number and compares the request with the recorded
 * one; release() walks through the recorded answers in order and calls the matching callbacks.
 * Once a divergence is noted, requests are no longer compared and no recorded answers are given
 * out.
 */
#include "ReplayHttpTransport.h"

#include <algorithm>


namespace vesmora_player {
namespace {

// Cuts up to 100 bytes around a position, 40 of them before it, and flattens line breaks to keep
// the message on one line. For at = 100 it shows bytes 60 to 159.
std::string excerpt(const std::string& s, size_t at) {
    size_t from = at > 40 ? at - 40 : 0;
    std::string e = s.substr(from, 100);
    std::replace_if(e.begin(), e.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return (from ? "..." : "") + e + (from + 100 < s.size() ? "..." : "");
}

// Empty when equal, else "what: recorded ... / sent ...".
std::string difference(const char* what, const std::string& recorded, const std::string& sent) {
    if (recorded == sent) return {};
    // The four-iterator form stops at the end of the shorter string, so "abc" against "abcd"
    // differs at byte 3.
    size_t at = std::mismatch(recorded.begin(), recorded.end(), sent.begin(), sent.end()).first - recorded.begin();
    return std::string(what) + " differs at byte " + std::to_string(at) + ": recorded \"" + excerpt(recorded, at) +
           "\", sent \"" + excerpt(sent, at) + "\"";
}

// The request id a write carries is drawn afresh by every run (CHttpManager::newRequestId), so
// only its presence is compared.
std::string joinLines(const std::vector<std::string>& lines) {
    static const std::string requestId = "X-Request-Id:";
    std::string s;
    for (const auto& l : lines) s += (l.rfind(requestId, 0) == 0 ? requestId : l) + "\n";
    return s;
}

}  // namespace

ReplayHttpTransport::ReplayHttpTransport(const Recording& recording, const uint64_t& frames)
    : recording_(recording), frames_(frames) {}

ReplayHttpTransport::~ReplayHttpTransport() {
    // Callbacks still waiting get a failed result, so each started request is answered once.
    for (auto& [seq, done] : waiting_) done({false, 0, {}, {}, "the replay ended"});
}

void ReplayHttpTransport::start(ve::HttpTransferOrder transfer, Done done) {
    uint64_t seq = next_++;
    const uint64_t frame = frames_;
    // Filed before any check, so a request that diverges still gets its callback from the
    // destructor.
    waiting_[seq] = std::move(done);
    if (diverged()) return;
    const std::string where = "request " + std::to_string(seq) + " (frame " + std::to_string(frame) + ", " +
                              transfer.url + ")";
    // The list is indexed by request number, so entry n must also carry the number n.
    if (seq >= recording_.requests.size() || recording_.requests[seq].seq != seq) {
        diverge(where + " is not in the recording");
        return;
    }
    const Recording::Request& r = recording_.requests[seq];
    std::string diff;
    if (r.frame != frame)
        diff = "sent on frame " + std::to_string(frame) + ", recorded on frame " + std::to_string(r.frame);
    if (diff.empty() && r.type != static_cast<uint8_t>(transfer.type)) diff = "the method differs";
    if (diff.empty()) diff = difference("the URL", r.url, transfer.url);
    if (diff.empty()) diff = difference("the body", r.body, std::string(transfer.body.begin(), transfer.body.end()));
    if (diff.empty()) diff = difference("the headers", joinLines(r.headers), joinLines(transfer.headers));
    if (!diff.empty()) diverge(where + " differs from the recording: " + diff);
}

void ReplayHttpTransport::release(uint64_t frame) {
    const auto& answers = recording_.answers;
    // The divergence test is repeated on each round because a callback may start a request that
    // diverges.
    while (!diverged() && nextAnswer_ < answers.size() && answers[nextAnswer_].frame <= frame) {
        const Recording::Answer& a = answers[nextAnswer_++];
        auto it = waiting_.find(a.seq);
        if (it == waiting_.end()) {
            diverge("the recording answers request " + std::to_string(a.seq) + " on frame " +
                    std::to_string(a.frame) + ", but the game has not sent it");
            return;
        }
        Done done = std::move(it->second);
        // Removed before the call, so the destructor cannot answer it a second time.
        waiting_.erase(it);
        done({a.succeed, static_cast<long>(a.code), std::vector<char>(a.body.begin(), a.body.end()), a.headers,
              a.error});
    }
}

void ReplayHttpTransport::diverge(std::string message) {
    // Only the first message is kept, as later differences may merely follow from it.
    if (divergence_.empty()) divergence_ = std::move(message);
}

}  // namespace vesmora_player
