// What recording a session costs the frame loop: a minute of play at the demo's density (a touch
// event every 6 frames, a request and its 2 KB answer every 3 seconds) through the player's own
// recorder and recording transport, written to a file. Per frame against the 16.7 ms frame
// budget (goal: 1 %) and the compressed bytes per minute (goal: 50 KB).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "SessionRecorder.h"
#include "engine/platform/HttpTransport.h"

using vesmora_player::Recording;
using vesmora_player::SessionRecorder;

namespace {

class AnswerAtOnce : public ve::HttpTransport {
public:
    std::string answer;
    void start(ve::HttpTransferOrder, Done done) override {
        done({true, 200, std::vector<char>(answer.begin(), answer.end()), {"Content-Type: application/json"}, {}});
    }
};

std::string answerBody(int n) {
    std::string s = "{\"key\":\"KRV_00001103\",\"status\":10000,\"value\":{\"houses\":[";
    for (int i = 0; i < 24; ++i)
        s += "{\"id\":" + std::to_string(n * 31 + i) + ",\"level\":" + std::to_string(i % 5) +
             ",\"coins\":" + std::to_string((n * 7919 + i * 104729) % 100000) + ",\"state\":1},";
    s.back() = ']';
    return s + "}}";
}

void BM_RecordMinute(benchmark::State& state) {
    constexpr int kFrames = 3600;
    const std::string path = "/tmp/vesmora-replay-bench-" + std::to_string(::getpid()) + ".vsmrec";
    size_t bytes = 0;
    for (auto _ : state) {
        SessionRecorder recorder;
        Recording::Header h;
        h.deviceId = "0123456789abcdef0123456789abcdef";
        recorder.open(path, h);
        auto inner = std::make_shared<AnswerAtOnce>();
        auto transport = recorder.wrap(inner);
        for (int f = 0; f < kFrames; ++f) {
            if (f % 6 == 0)
                recorder.input(Recording::Input::TouchMove, 0, 100.0f + float(f % 400), 300.0f + float(f % 97), {});
            if (f % 180 == 0) {
                inner->answer = answerBody(f);
                ve::HttpTransferOrder transfer;
                transfer.type = ve::HttpRequest::Type::POST;
                transfer.url = "http://127.0.0.1:8080/API.asmx/AnchorAPI";
                const std::string body = "jsonstr={\"key\":\"KRV_00001103\",\"value\":{\"Krvos\":\"" +
                                         std::to_string(f) + "\"}}";
                transfer.body.assign(body.begin(), body.end());
                transport->start(std::move(transfer), [](ve::HttpTransferResult) {});
            }
            recorder.beforeFrame(1.0 / 60.0);
            recorder.frameDone();
        }
        recorder.close();
        if (FILE* fp = std::fopen(path.c_str(), "rb")) {
            std::fseek(fp, 0, SEEK_END);
            bytes = static_cast<size_t>(std::ftell(fp));
            std::fclose(fp);
        }
    }
    std::remove(path.c_str());
    state.counters["KB_per_minute"] = double(bytes) / 1024.0;
    // Seconds per recorded frame.
    state.counters["per_frame"] = benchmark::Counter(
        double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordMinute)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
