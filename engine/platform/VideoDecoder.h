#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ve {

// Demuxes and decodes one video file (FFmpeg), synchronously: video frames as RGBA at a size that
// fits a box, audio as interleaved signed 16-bit samples at a chosen rate and channel count.
// Anything read from the file is untrusted: every failure is a false return with a reason, never a
// crash. Not thread-safe; one decoder per thread. FFmpeg lives in a module of its own, loaded by the
// first open (VideoDecoderBackend); a build without video (VESMORA_VIDEO off) fails every open.
class VideoDecoder {
public:
    struct VideoFrame {
        double pts = 0;  // seconds from the start
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;  // rows top to bottom
    };
    struct AudioFormat {
        int sampleRate = 44100;
        int channels = 2;
    };
    enum class Packet { Video, Audio, End, Error };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Video frames are scaled to fit maxWidth x maxHeight (aspect kept, never enlarged).
    // False for a missing, empty, truncated-beyond-use or non-video file, or a codec outside
    // the supported set (H.264, HEVC, MPEG-4 Part 2, VP8, VP9, AV1); `error` says which.
    bool open(const std::string& path, int maxWidth, int maxHeight, const AudioFormat& audio,
              std::string& error);
    // The same from bytes in memory (kept by the caller while the decoder lives).
    bool openMemory(const uint8_t* data, size_t size, int maxWidth, int maxHeight, const AudioFormat& audio,
                    std::string& error);

    // Decodes until one video frame or one block of audio is ready. Audio samples are appended
    // to `audio` (interleaved). End: the file is over (a cut file ends early); Error: not open.
    Packet decode(VideoFrame& video, std::vector<int16_t>& audio);

    bool hasAudio() const;
    double duration() const;  // seconds; 0 when the file does not say
    double frameDuration() const;
    int width() const;
    int height() const;

private:
    struct State;
    bool start(std::string& error);
    std::unique_ptr<State> s_;
};

}  // namespace ve
