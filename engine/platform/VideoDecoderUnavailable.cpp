// The video decoder of a build without FFmpeg (VESMORA_VIDEO=OFF): every file fails to open, so a
// player of it ends the video at once, as it does for a file it cannot play.
#include "engine/platform/VideoDecoder.h"

namespace ve {

struct VideoDecoder::State {};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::open(const std::string&, int, int, const AudioFormat&, std::string& error) {
    error = "this build has no video decoder";
    return false;
}

bool VideoDecoder::openMemory(const uint8_t*, size_t, int, int, const AudioFormat&, std::string& error) {
    error = "this build has no video decoder";
    return false;
}

bool VideoDecoder::start(std::string& error) {
    error = "this build has no video decoder";
    return false;
}

VideoDecoder::Packet VideoDecoder::decode(VideoFrame&, std::vector<int16_t>&) { return Packet::Error; }
bool VideoDecoder::hasAudio() const { return false; }
double VideoDecoder::duration() const { return 0; }
double VideoDecoder::frameDuration() const { return 0; }
int VideoDecoder::width() const { return 0; }
int VideoDecoder::height() const { return 0; }

}  // namespace ve
