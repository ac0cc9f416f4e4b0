#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/VideoDecoder.h"

namespace ve {

// Plays a video file as a timed stream: a worker thread decodes ahead (a few frames, a bounded
// amount of sound) while the owner advances the playback time from the main thread and shows the
// frame due at that time. The sound is pulled by the audio device's thread (`readAudio`).
class VideoStream {
public:
    VideoStream() = default;
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    // Opens the file (probing happens here, on the caller's thread) and starts decoding.
    bool open(const std::string& path, int maxWidth, int maxHeight, const VideoDecoder::AudioFormat& audio,
              std::string& error);
    void close();
    bool isOpen() const { return worker_.joinable(); }

    // Moves the playback time on by dt seconds. With `waitForDecode` (a test clock) it waits for
    // the worker so the frame shown at a time is always the same; otherwise a frame that is not
    // decoded yet is simply shown late. True when a new frame is due (`frame()`).
    bool advance(double dt, bool waitForDecode);
    const VideoDecoder::VideoFrame& frame() const { return current_; }
    bool ended() const { return ended_; }
    double time() const { return time_; }
    // The file's length in seconds; 0 when it does not say.
    double duration() const { return duration_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Interleaved samples in the format given to open; silence where none is decoded. Any thread.
    void readAudio(int16_t* out, size_t samples);

private:
    void run();

    VideoDecoder decoder_;
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<VideoDecoder::VideoFrame> frames_;
    std::deque<int16_t> audio_;
    size_t audioCap_ = 0;
    bool decodedAll_ = false;
    bool stop_ = false;
    VideoDecoder::VideoFrame current_;
    bool hasCurrent_ = false;
    double time_ = 0;
    double lastPts_ = 0;
    double frameSeconds_ = 0.04;
    double duration_ = 0;
    bool ended_ = false;
    int width_ = 0, height_ = 0;
};

}  // namespace ve
