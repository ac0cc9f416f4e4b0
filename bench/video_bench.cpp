// Video playback: decoding a 640x960 H.264 file on one core (frames per second against its own 25),
// and one player frame while a video plays (stream advance, texture upload, draw) headless.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VideoOverlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/platform/VideoDecoder.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Window.h"

namespace {

// Must match the r=25 in the ffmpeg command, or the realtime factor is wrong.
constexpr double kFps = 25;

// A 4 s 640x960 clip with moving detail, made once with the ffmpeg command.
const std::string& sample() {
    // Runs once per process. An empty path means that ffmpeg failed, and both benchmarks then
    // skip.
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vesmora-bench-640x960.mp4").string();
        // A clip left by an earlier run is reused, so delete it after changing the command.
        if (!std::filesystem::exists(p)) {
            std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=640x960:d=4:r=25 "
                              "-f lavfi -i sine=d=4 -c:v libx264 -preset medium -crf 23 -pix_fmt yuv420p "
                              "-c:a aac -shortest '" + p + "'";
            if (std::system(cmd.c_str()) != 0) return std::string();
        }
        return p;
    }();
    return path;
}

void BM_Decode640x960(benchmark::State& state) {
    if (sample().empty()) {
        state.SkipWithError("needs the ffmpeg command to make the sample");
        return;
    }
    int64_t frames = 0;
    // Each iteration opens the file and reads it to the end, so the cost of opening is part of the
    // result.
    for (auto _ : state) {
        ve::VideoDecoder decoder;
        std::string error;
        if (!decoder.open(sample(), 640, 960, {}, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        ve::VideoDecoder::VideoFrame frame;
        std::vector<int16_t> audio;
        for (;;) {
            audio.clear();
            auto p = decoder.decode(frame, audio);
            // Audio packets are decoded within the measured time but not counted as frames. An
            // error ends the pass just as the end of the file does.
            if (p == ve::VideoDecoder::Packet::Video) ++frames;
            if (p == ve::VideoDecoder::Packet::End || p == ve::VideoDecoder::Packet::Error) break;
        }
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // Each pass yields about 4 * 25 = 100 frames. If it takes 0.5 s, that is 200 frames per
    // second, or 8 times realtime.
    state.counters["x realtime"] = benchmark::Counter(double(frames) / kFps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decode640x960)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayerFrameWhileAVideoPlays(benchmark::State& state) {
    if (sample().empty()) {
        state.SkipWithError("needs the ffmpeg command to make the sample");
        return;
    }
    // The last argument keeps a driver already set by the user. This has to come before the window
    // opens.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ve::Clock::useTestClock(true);
    ve::Window::Options options;
    options.hidden = true;
    // Static because the library may call this function repeatedly: the first window, or the
    // failure to open one, is kept for later calls.
    static std::unique_ptr<ve::Window> window = ve::Window::open(options);
    if (!window) {
        state.SkipWithError("no GL surface");
        return;
    }
    vesmora_player::VideoOverlay overlay(nullptr, window->getRenderer(), false, true);
    overlay.request(sample());
    overlay.update(0);
    for (auto _ : state) {
        // At 1/60 s per iteration a 4 s clip lasts about 240 iterations. The restart happens with
        // the timer paused, so opening the file doesn't count as a frame.
        if (!overlay.isPlaying()) {
            state.PauseTiming();
            overlay.request(sample());
            overlay.update(0);
            state.ResumeTiming();
        }
        // The step is fixed however long the iteration really takes. At 25 frames per second a new
        // picture is due about every 2.4 iterations, so the average mixes frames with and without
        // one.
        overlay.update(1.0 / 60);
        overlay.draw();
    }
}
BENCHMARK(BM_PlayerFrameWhileAVideoPlays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
