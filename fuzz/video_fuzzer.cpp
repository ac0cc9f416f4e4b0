// Feeds arbitrary bytes to the video decoder: demux, probe, decode and scale every frame it yields.
// Run: build/fuzz/fuzz/video_fuzzer -max_total_time=600 fuzz/video_corpus
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/VideoDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ve::VideoDecoder decoder;
    std::string error;
    if (!decoder.openMemory(data, size, 160, 240, {22050, 2}, error)) return 0;
    ve::VideoDecoder::VideoFrame frame;
    std::vector<int16_t> audio;
    // Bounded: a crafted file may claim endless frames.
    for (int i = 0; i < 400; ++i) {
        audio.clear();
        const auto p = decoder.decode(frame, audio);
        if (p == ve::VideoDecoder::Packet::End || p == ve::VideoDecoder::Packet::Error) break;
    }
    return 0;
}
