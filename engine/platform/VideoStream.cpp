/*
 * Decodes on a worker thread into two queues, frames and sound, which other threads empty. open
 * starts the worker on run, advance moves the frames due by the playback time into current_,
 * readAudio drains samples, and close stops and joins the worker. While the worker runs, mutex_
 * guards both queues, stop_ and decodedAll_; the playback time and the current frame belong to the
 * thread that calls advance.
 */
#include "engine/platform/VideoStream.h"

#include <algorithm>

namespace ve {
namespace {
constexpr size_t kFramesAhead = 6;
constexpr double kAudioSecondsAhead = 2.0;
}  // namespace

VideoStream::~VideoStream() { close(); }

bool VideoStream::open(const std::string& path, int maxWidth, int maxHeight,
                       const VideoDecoder::AudioFormat& audio, std::string& error) {
    close();
    if (!decoder_.open(path, maxWidth, maxHeight, audio, error)) return false;
    width_ = decoder_.width();
    height_ = decoder_.height();
    frameSeconds_ = decoder_.frameDuration();
    duration_ = decoder_.duration();
    // Counted over all channels: 44100 Hz in stereo gives 2.0 x 44100 x 2 = 176400 samples.
    audioCap_ = static_cast<size_t>(kAudioSecondsAhead * audio.sampleRate * std::clamp(audio.channels, 1, 2));
    frames_.clear();
    audio_.clear();
    decodedAll_ = stop_ = ended_ = hasCurrent_ = false;
    time_ = lastPts_ = 0;
    worker_ = std::thread(&VideoStream::run, this);
    return true;
}

void VideoStream::close() {
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex, so the worker cannot test it, miss the change and sleep through
            // the notify. The join waits until the lock is released, because run needs the mutex
            // to see stop_.
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    audio_.clear();
}

void VideoStream::run() {
    VideoDecoder::VideoFrame frame;
    std::vector<int16_t> samples;
    for (;;) {
        samples.clear();
        // Decoded without the mutex, so advance and readAudio are not held up meanwhile.
        VideoDecoder::Packet p = decoder_.decode(frame, samples);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        if (p == VideoDecoder::Packet::End || p == VideoDecoder::Packet::Error) {
            decodedAll_ = true;
            changed_.notify_all();
            return;
        }
        if (p == VideoDecoder::Packet::Audio) {
            audio_.insert(audio_.end(), samples.begin(), samples.end());
            // Nobody is listening (a headless run): the oldest sound goes.
            if (audio_.size() > audioCap_) audio_.erase(audio_.begin(), audio_.begin() + (audio_.size() - audioCap_));
            continue;
        }
        changed_.wait(lock, [&] { return stop_ || frames_.size() < kFramesAhead; });
        if (stop_) return;
        frames_.push_back(std::move(frame));
        frame = VideoDecoder::VideoFrame();
        changed_.notify_all();
    }
}

bool VideoStream::advance(double dt, bool waitForDecode) {
    if (!isOpen() || ended_) return false;
    time_ += std::max(0.0, dt);
    bool fresh = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Overdue frames are passed over: with pts 0, 0.04 and 0.08 queued at time 0.05, the first
        // two are taken and 0.04 stays current. The very first frame is taken whatever its pts.
        while (!frames_.empty() && (frames_.front().pts <= time_ || !hasCurrent_)) {
            lastPts_ = frames_.front().pts;
            current_ = std::move(frames_.front());
            frames_.pop_front();
            hasCurrent_ = fresh = true;
            changed_.notify_all();
        }
        // Which frame is due is certain only once a later one is queued or no more will come.
        const bool nextKnown = !frames_.empty() || decodedAll_;
        if (!waitForDecode || nextKnown) break;
        changed_.wait(lock, [&] { return !frames_.empty() || decodedAll_; });
    }
    // The last frame keeps its full duration: pts 1.96 with 0.04 per frame ends at 2.00. Without a
    // single frame, the stream ends as soon as decoding does.
    if (decodedAll_ && frames_.empty() && (!hasCurrent_ || time_ >= lastPts_ + frameSeconds_)) ended_ = true;
    return fresh;
}

void VideoStream::readAudio(int16_t* out, size_t samples) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A short queue is padded: 1000 samples asked with 600 queued gives those 600 and 400 zeros.
    const size_t n = std::min(samples, audio_.size());
    std::copy(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(n), out);
    audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(n));
    std::fill(out + n, out + samples, int16_t(0));
}

}  // namespace ve
