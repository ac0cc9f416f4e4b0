#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/VideoDecoder.h"

namespace ve {

// What VideoDecoder forwards to: the FFmpeg decoder of the video module
// (libvesmora_video.so), loaded when the first video opens so the codec chain
// is not mapped before then. The module exports kFactory, a VideoDecoderFactory.
class VideoDecoderBackend {
public:
    static constexpr const char* kModule = "libvesmora_video.so";
    static constexpr const char* kFactory = "vesmora_create_video_decoder";

    virtual ~VideoDecoderBackend() = default;
    virtual bool open(const std::string& path, int maxWidth, int maxHeight, const VideoDecoder::AudioFormat& audio,
                      std::string& error) = 0;
    virtual bool openMemory(const uint8_t* data, size_t size, int maxWidth, int maxHeight,
                            const VideoDecoder::AudioFormat& audio, std::string& error) = 0;
    virtual VideoDecoder::Packet decode(VideoDecoder::VideoFrame& video, std::vector<int16_t>& audio) = 0;
    virtual bool hasAudio() const = 0;
    virtual double duration() const = 0;
    virtual double frameDuration() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

using VideoDecoderFactory = VideoDecoderBackend* (*)();

}  // namespace ve
