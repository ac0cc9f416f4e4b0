/*
 * Declares a decoder backend that is opened from a path or from memory and then drained by
 * repeated decode calls. The FFmpeg types stay behind a forward-declared State, so files that
 * include this need no FFmpeg headers.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/VideoDecoderBackend.h"

namespace ve {

// VideoDecoder's work, done with FFmpeg; built into the video module only.
class FfmpegVideoDecoder : public VideoDecoderBackend {
public:
    using VideoFrame = VideoDecoder::VideoFrame;
    using AudioFormat = VideoDecoder::AudioFormat;
    using Packet = VideoDecoder::Packet;

    FfmpegVideoDecoder();
    ~FfmpegVideoDecoder() override;

    bool open(const std::string& path, int maxWidth, int maxHeight, const AudioFormat& audio,
              std::string& error) override;
    bool openMemory(const uint8_t* data, size_t size, int maxWidth, int maxHeight, const AudioFormat& audio,
                    std::string& error) override;
    Packet decode(VideoFrame& video, std::vector<int16_t>& audio) override;
    bool hasAudio() const override;
    double duration() const override;
    double frameDuration() const override;
    int width() const override;
    int height() const override;

private:
    struct State;
    // Second half of both open calls; expects s_ to hold an opened format context and resets s_ on
    // failure.
    bool openInput(int maxWidth, int maxHeight, const AudioFormat& audio, std::string& error);
    std::unique_ptr<State> s_;
};

}  // namespace ve
