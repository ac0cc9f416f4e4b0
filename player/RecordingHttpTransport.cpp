/*
 * Passes requests on to another transport while writing both directions to a recording. start()
 * numbers and records a request before forwarding it; the answer callback only parks the result in
 * a locked list. release() empties that list, recording each answer before the game's callback
 * sees it.
 */
#include "RecordingHttpTransport.h"

#include "ReplayWriter.h"

namespace vesmora_player {

void RecordingHttpTransport::start(ve::HttpTransferOrder transfer, Done done) {
    uint64_t seq = next_++;
    Recording::Request r;
    r.frame = frames_;
    r.seq = seq;
    r.type = static_cast<uint8_t>(transfer.type);
    r.url = transfer.url;
    r.body.assign(transfer.body.begin(), transfer.body.end());
    r.headers = transfer.headers;
    writer_.request(r);
    // The worker may answer after this transport is gone: it holds the list, not `this`.
    inner_->start(std::move(transfer), [mutex = mutex_, held = held_, seq, done = std::move(done)](
                                            ve::HttpTransferResult result) mutable {
        std::lock_guard lock(*mutex);
        held->push_back({seq, std::move(done), std::move(result)});
    });
}

void RecordingHttpTransport::release(uint64_t frame) {
    std::vector<Held> ready;
    {
        std::lock_guard lock(*mutex_);
        // The swap keeps the lock short. The callbacks then run without it, so one that starts a
        // new request cannot deadlock on this mutex.
        ready.swap(*held_);
    }
    for (auto& h : ready) {
        Recording::Answer a;
        a.frame = frame;
        a.seq = h.seq;
        a.succeed = h.result.succeed;
        a.code = h.result.code;
        a.body.assign(h.result.body.begin(), h.result.body.end());
        a.headers = h.result.headers;
        a.error = h.result.error;
        writer_.answer(a);
        h.done(std::move(h.result));
    }
}

}  // namespace vesmora_player
