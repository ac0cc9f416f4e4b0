/*
 * Turns a video file or a block of memory into RGBA pictures and packed 16-bit sound with FFmpeg.
 * The two open calls build a fresh State and set up its input, then share openInput, which picks
 * the streams, opens their codecs and fixes the output size. After that decode is called over and
 * over: it takes what the decoders have ready and reads another packet when neither has anything.
 * State owns the FFmpeg objects, and a failed open destroys it, so a null s_ means that nothing is
 * open.
 */
#include "engine/video/FfmpegVideoDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ve {
namespace {

// Pictures beyond this are refused before any buffer is sized from them.
constexpr int kMaxDimension = 4096;
// Size of the first buffer FFmpeg reads through in openMemory. FFmpeg may swap that buffer for one
// of another size, so nothing after the allocation relies on this value.
constexpr int kIoBufferSize = 32 * 1024;
constexpr size_t kScalerSlack = 256;

// Checked before a decoder is opened, so a video stream outside this list is refused even when the
// linked FFmpeg could decode it.
bool supportedVideoCodec(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC:
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_VP8:
        case AV_CODEC_ID_VP9:
        case AV_CODEC_ID_AV1: return true;
        default: return false;
    }
}

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// A read position over bytes owned by the caller. pos never exceeds size, which keeps the
// subtraction in readMemory from wrapping around.
struct MemoryInput {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// Copies at most `size` bytes and moves the position on. With 100,000 bytes and requests of
// 32,768, the fourth call returns the last 1,696. The call after that must return AVERROR_EOF,
// since FFmpeg does not take 0 as the end of the input.
int readMemory(void* opaque, uint8_t* buf, int size) {
    auto* m = static_cast<MemoryInput*>(opaque);
    const size_t left = m->size - m->pos;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
}

int64_t seekMemory(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MemoryInput*>(opaque);
    // A question about the total size, not a move: the position must stay where it is.
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(m->size);
    int64_t base = 0;
    // AVSEEK_FORCE is a flag that may be added to whence, so it is masked out before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<int64_t>(m->pos); break;
        case SEEK_END: base = static_cast<int64_t>(m->size); break;
        default: return -1;
    }
    const int64_t target = base + offset;
    // A target equal to the size is allowed and makes the next read report the end. With 1,000
    // bytes, SEEK_END and -100 lead to 900, while SEEK_END and +1 is refused and leaves the
    // position alone.
    if (target < 0 || target > static_cast<int64_t>(m->size)) return -1;
    m->pos = static_cast<size_t>(target);
    return target;
}

}  // namespace

// Everything that belongs to one opened video. It must stay at one address, because io keeps a
// pointer to `memory`; holding it through s_ ensures that.
struct FfmpegVideoDecoder::State {
    MemoryInput memory;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AudioFormat audioOut;
    int outWidth = 0, outHeight = 0;
    // Seconds per picture, used when the stream gives no usable rate and to fill in missing
    // timestamps.
    double frameSeconds = 1.0 / 25.0;
    // Lies below zero so that a first picture at time 0 counts as later than it.
    double lastPts = -1;
    bool inputEnded = false;
    bool videoDrained = false;
    // Starts true so that a video without sound can reach Packet::End; openInput clears it once
    // the sound is ready.
    bool audioDrained = true;

    // Runs on half-built states too, as the free functions accept null. The format context goes
    // before io because it still points to it. With custom input FFmpeg frees neither io nor its
    // buffer, and the buffer is taken from io since it may no longer be the one first allocated.
    ~State() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// The library's own messages would go to stderr; failures are reported through `error` instead.
FfmpegVideoDecoder::FfmpegVideoDecoder() { av_log_set_level(AV_LOG_QUIET); }
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
FfmpegVideoDecoder::~FfmpegVideoDecoder() = default;

bool FfmpegVideoDecoder::open(const std::string& path, int maxWidth, int maxHeight, const AudioFormat& audio,
                        std::string& error) {
    // Drops any video opened earlier. For a path FFmpeg creates its own input, so io stays null
    // and the destructor skips it.
    s_ = std::make_unique<State>();
    int rc = avformat_open_input(&s_->format, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        error = "cannot open " + path + ": " + avError(rc);
        s_.reset();
        return false;
    }
    return openInput(maxWidth, maxHeight, audio, error);
}

bool FfmpegVideoDecoder::openMemory(const uint8_t* data, size_t size, int maxWidth, int maxHeight,
                              const AudioFormat& audio, std::string& error) {
    s_ = std::make_unique<State>();
    // The bytes are not copied: the caller must keep them alive and unchanged until another open
    // or the decoder's destruction.
    s_->memory = {data, size, 0};
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    s_->io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, &s_->memory, readMemory, nullptr, seekMemory)
                    : nullptr;
    if (!s_->io) {
        // Without an io context nobody owns the buffer yet, so it is freed here; av_free accepts
        // null when that allocation was the one that failed.
        av_free(buffer);
        error = "out of memory";
        s_.reset();
        return false;
    }
    s_->format = avformat_alloc_context();
    if (!s_->format) {
        error = "out of memory";
        s_.reset();
        return false;
    }
    // The context must carry its input before avformat_open_input, which gets no path here and
    // would have nothing to read.
    s_->format->pb = s_->io;
    s_->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure FFmpeg frees the context and nulls the pointer, so the reset below does not free
    // it twice.
    int rc = avformat_open_input(&s_->format, nullptr, nullptr, nullptr);
    if (rc < 0) {
        error = "cannot read the data: " + avError(rc);
        s_.reset();
        return false;
    }
    return openInput(maxWidth, maxHeight, audio, error);
}

namespace {

// Returns an open decoder that the caller must free, or null with the reason in `error`. Each step
// runs only while rc is still good, so a failure in any of them ends in the one cleanup branch.
AVCodecContext* openCodec(AVStream* stream, std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
        return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        error = "out of memory";
        return nullptr;
    }
    // Copies the stream's setup data, which some formats keep outside the packets, so it has to
    // happen before the codec is opened.
    int rc = avcodec_parameters_to_context(ctx, stream->codecpar);
    // One thread: the player decodes on its own worker already.
    if (rc >= 0) ctx->thread_count = 1;
    if (rc >= 0) rc = avcodec_open2(ctx, codec, nullptr);
    if (rc < 0) {
        error = std::string("cannot open the ") + codec->name + " decoder: " + avError(rc);
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

bool FfmpegVideoDecoder::openInput(int maxWidth, int maxHeight, const AudioFormat& audioOut, std::string& error) {
    State& s = *s_;
    // Destroys State, so `s` dangles afterwards and each use must return at once. The text is
    // taken by value because `error` itself is passed in when the codec fails.
    auto fail = [&](std::string why) {
        error = std::move(why);
        s_.reset();
        return false;
    };
    // Reads ahead in the input, since some containers do not state codec or size in their header;
    // the checks below depend on the result.
    int rc = avformat_find_stream_info(s.format, nullptr);
    if (rc < 0) return fail("cannot read the streams: " + avError(rc));
    s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoStream < 0) return fail("no video stream");
    AVStream* vs = s.format->streams[s.videoStream];
    if (!supportedVideoCodec(vs->codecpar->codec_id))
        return fail(std::string("unsupported video codec ") + avcodec_get_name(vs->codecpar->codec_id));
    // This is the size the container claims. decode checks each picture again, because the stream
    // itself may carry another one.
    const int w = vs->codecpar->width, h = vs->codecpar->height;
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension)
        return fail("unusable picture size " + std::to_string(w) + "x" + std::to_string(h));
    s.video = openCodec(vs, error);
    if (!s.video) return fail(error);
    AVRational rate = av_guess_frame_rate(s.format, vs, nullptr);
    // The rate is inverted into seconds per picture: 25/1 becomes 0.04. The clamp keeps odd rates
    // between 1/240 s and 1 s.
    if (rate.num > 0 && rate.den > 0) s.frameSeconds = std::clamp(av_q2d(av_inv_q(rate)), 1.0 / 240.0, 1.0);

    // Shrinks to fit both limits with the shape kept, and never enlarges. A 640x300 video with
    // limits of 160x240 gets scale 0.25, which gives 160x75; clearing the lowest bit makes it
    // 160x74. Both sides stay even and at least 2.
    const double scale = std::min({1.0, double(std::max(1, maxWidth)) / w, double(std::max(1, maxHeight)) / h});
    s.outWidth = std::max(2, static_cast<int>(w * scale) & ~1);
    s.outHeight = std::max(2, static_cast<int>(h * scale) & ~1);

    // Passing the video stream makes FFmpeg prefer sound that belongs to the same programme.
    s.audioStream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.videoStream, nullptr, 0);
    if (s.audioStream >= 0) {
        std::string audioError;
        s.audio = openCodec(s.format->streams[s.audioStream], audioError);
        AVChannelLayout outLayout;
        // Output is mono or stereo: a request for 6 channels gives 2, and 0 gives 1.
        av_channel_layout_default(&outLayout, std::clamp(audioOut.channels, 1, 2));
        if (s.audio && s.audio->ch_layout.nb_channels > 0 && s.audio->sample_rate > 0 &&
            swr_alloc_set_opts2(&s.swr, &outLayout, AV_SAMPLE_FMT_S16, audioOut.sampleRate, &s.audio->ch_layout,
                                s.audio->sample_fmt, s.audio->sample_rate, 0, nullptr) >= 0 &&
            swr_init(s.swr) >= 0) {
            // Keeps the clamped channel count, not the requested one, because decode sizes its
            // sample buffer with it.
            s.audioOut = {audioOut.sampleRate, outLayout.nb_channels};
            s.audioDrained = false;
        } else {
            // A video whose sound cannot be decoded still plays, silently.
            avcodec_free_context(&s.audio);
            swr_free(&s.swr);
            s.audioStream = -1;
        }
        av_channel_layout_uninit(&outLayout);
    }
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame) return fail("out of memory");
    return true;
}

// Hands out one piece per call: a picture replaces the contents of `video`, while sound is
// appended to `audio`, which the caller empties. Decoders are asked for output before a packet is
// read, so they have room when it is sent. Packet::Error means that nothing is open.
FfmpegVideoDecoder::Packet FfmpegVideoDecoder::decode(VideoFrame& video, std::vector<int16_t>& audio) {
    if (!s_) return Packet::Error;
    State& s = *s_;
    for (;;) {
        if (!s.videoDrained) {
            int rc = avcodec_receive_frame(s.video, s.frame);
            if (rc == 0) {
                AVFrame* f = s.frame;
                // The size can change in mid-stream, so the limit is enforced again before
                // anything is scaled; such a picture is dropped and decoding goes on.
                if (f->width <= 0 || f->height <= 0 || f->width > kMaxDimension || f->height > kMaxDimension) {
                    av_frame_unref(f);
                    continue;
                }
                // Reuses the scaler while the input stays the same and rebuilds it when size or
                // pixel format changes. The output size is fixed, so the caller never sees
                // pictures change size.
                s.sws = sws_getCachedContext(s.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                             s.outWidth, s.outHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                             nullptr, nullptr);
                if (!s.sws) {
                    av_frame_unref(f);
                    continue;
                }
                video.width = s.outWidth;
                video.height = s.outHeight;
                // The scaler's vector code writes a little past the last row: room first, then trim.
                const size_t bytes = static_cast<size_t>(s.outWidth) * s.outHeight * 4;
                // For 160x90 that is 57,600 bytes plus 256 while scaling, and exactly 57,600 for
                // the caller.
                video.rgba.resize(bytes + kScalerSlack);
                uint8_t* dst[1] = {video.rgba.data()};
                int dstStride[1] = {s.outWidth * 4};
                sws_scale(s.sws, f->data, f->linesize, 0, f->height, dst, dstStride);
                video.rgba.resize(bytes);
                const int64_t ts = f->best_effort_timestamp;
                const AVRational tb = s.format->streams[s.videoStream]->time_base;
                // Timestamps count in units of the stream's time base and may not start at zero.
                // With a base of 1/90000, a timestamp of 183,600 and a start of 180,000, the
                // result is 2.04 - 2.00 = 0.04 s. A picture without a timestamp follows the last
                // one by one frame; the start is not subtracted there, as lastPts is already
                // relative to it.
                double pts = ts == AV_NOPTS_VALUE ? s.lastPts + s.frameSeconds : ts * av_q2d(tb);
                const int64_t start = s.format->streams[s.videoStream]->start_time;
                if (ts != AV_NOPTS_VALUE && start != AV_NOPTS_VALUE) pts -= start * av_q2d(tb);
                // With the last picture at 2.00 and 0.04 s per frame, one stamped 1.96 is moved to
                // 2.04.
                if (pts <= s.lastPts) pts = s.lastPts + s.frameSeconds;  // never backwards
                s.lastPts = pts;
                video.pts = pts;
                av_frame_unref(f);
                return Packet::Video;
            }
            if (rc != AVERROR(EAGAIN)) s.videoDrained = true;  // the end, or a broken stream: the video ends
        }
        if (!s.audioDrained) {
            int rc = avcodec_receive_frame(s.audio, s.frame);
            if (rc == 0) {
                // An upper bound per channel that includes samples the resampler still holds. The
                // vector grows to it and is then cut to what really arrived.
                const int outMax = swr_get_out_samples(s.swr, s.frame->nb_samples);
                if (outMax > 0) {
                    const size_t old = audio.size();
                    audio.resize(old + static_cast<size_t>(outMax) * s.audioOut.channels);
                    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(audio.data() + old)};
                    // extended_data also reaches the planes beyond the eight that fit in `data`. A
                    // negative result counts as 0 samples, so Packet::Audio can come back with
                    // nothing appended.
                    int got = swr_convert(s.swr, out, outMax, const_cast<const uint8_t**>(s.frame->extended_data),
                                          s.frame->nb_samples);
                    audio.resize(old + static_cast<size_t>(std::max(0, got)) * s.audioOut.channels);
                }
                av_frame_unref(s.frame);
                return Packet::Audio;
            }
            if (rc != AVERROR(EAGAIN)) s.audioDrained = true;
        }
        // After the flush a decoder gives out its remaining frames and then reports its end
        // instead of asking for input, so these passes finish. One stream may end earlier; End
        // waits for both.
        if (s.inputEnded) {
            if (s.videoDrained && s.audioDrained) return Packet::End;
            continue;
        }
        int rc = av_read_frame(s.format, s.packet);
        if (rc < 0) {
            // End of file, or a cut one: flush what the decoders hold.
            s.inputEnded = true;
            // A null packet starts the flush. Without it, pictures held back for reordering would
            // be lost at the end.
            avcodec_send_packet(s.video, nullptr);
            if (s.audio) avcodec_send_packet(s.audio, nullptr);
            continue;
        }
        // A damaged packet is refused and skipped; the decoder recovers at the next key frame.
        if (s.packet->stream_index == s.videoStream) {
            avcodec_send_packet(s.video, s.packet);
        } else if (s.audio && s.packet->stream_index == s.audioStream) {
            avcodec_send_packet(s.audio, s.packet);
        }
        // av_read_frame hands over a reference with each packet, so it is released here, also for
        // packets of streams that nobody decodes.
        av_packet_unref(s.packet);
    }
}

// Also false when the file has sound but its decoder or resampler could not be set up.
bool FfmpegVideoDecoder::hasAudio() const { return s_ && s_->audio; }

// In seconds: FFmpeg counts in AV_TIME_BASE units, so 12,500,000 becomes 12.5. 0 means unknown or
// not open.
double FfmpegVideoDecoder::duration() const {
    if (!s_ || !s_->format || s_->format->duration == AV_NOPTS_VALUE || s_->format->duration <= 0) return 0;
    return s_->format->duration / static_cast<double>(AV_TIME_BASE);
}

// This and the two sizes below return 0 while nothing is open. The sizes are those of the scaled
// output, not of the source.
double FfmpegVideoDecoder::frameDuration() const { return s_ ? s_->frameSeconds : 0; }
int FfmpegVideoDecoder::width() const { return s_ ? s_->outWidth : 0; }
int FfmpegVideoDecoder::height() const { return s_ ? s_->outHeight : 0; }

}  // namespace ve

// C linkage and default visibility give the symbol a plain, exported name. The caller owns the
// returned object.
extern "C" __attribute__((visibility("default"))) ve::VideoDecoderBackend* vesmora_create_video_decoder() {
    return new ve::FfmpegVideoDecoder();
}
