/*
 * Checks video decoding and timed playback against a real clip from the resources. The decoder
 * tests open the clip, damaged copies and files that are not videos, then pull packets until the
 * end or an error. The stream tests drive playback with fixed time steps instead of real time,
 * which makes frames and end time repeatable, and pull sound separately through readAudio. Scratch
 * files live in a temporary directory for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/platform/VideoDecoder.h"
#include "engine/platform/VideoStream.h"

namespace {

const std::string kVideo = std::string(VESMORA_SOURCE_DIR) + "/resources/Video/a1_v1.mp4";

struct BadFile {
    const char* name;
    std::string bytes;  // written to a scratch file; null name = no file at all
    // False leaves the path without a file, so open() meets a missing one rather than an empty
    // one.
    bool written;
};

// Searches the list of files Linux has mapped into this process for a part of the library's name.
bool mapped(const std::string& library) {
    return vetest::readText("/proc/self/maps").find(library) != std::string::npos;
}

// FFmpeg and what it pulls in are mapped by the first open, not at launch (each
// test runs in a process of its own).
TEST(VideoDecoderTest, TheCodecChainIsLoadedOnlyWhenAVideoFirstOpens) {
    ve::VideoDecoder decoder;
    // Checked after the decoder is constructed, so creating one must not load the libraries
    // either; only open() may.
    EXPECT_FALSE(mapped("libavcodec"));
    EXPECT_FALSE(mapped("libvesmora_video"));
    std::string error;
    ASSERT_TRUE(decoder.open(kVideo, 320, 480, {}, error)) << error;
    EXPECT_TRUE(mapped("libvesmora_video"));
    EXPECT_TRUE(mapped("libavcodec"));
    EXPECT_EQ(decoder.width(), 320);
}

TEST(VideoDecoderTest, BadFilesAreRefusedWithAReason) {
    vetest::TempDir dir;
    const std::string real = vetest::readText(kVideo);
    // Makes sure the real clip was read, since the cut header below would otherwise be just
    // another empty or text file.
    ASSERT_GT(real.size(), 10000u);
    const std::string png = vetest::readText(std::string(VESMORA_SOURCE_DIR) + "/resources/GameFont/Number.png");
    const BadFile cases[] = {
        {"missing.mp4", "", false},
        {"empty.mp4", "", true},
        {"text.mp4", "placeholder video a1_v1\n", true},
        {"picture.mp4", png, true},             // an image is a stream of an unsupported codec
        {"head.mp4", real.substr(0, 64), true},  // cut inside the container's header
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.written) vetest::writeText(path, c.bytes);
        ve::VideoDecoder decoder;
        std::string error;
        EXPECT_FALSE(decoder.open(path, 640, 960, {}, error));
        EXPECT_FALSE(error.empty());
        ve::VideoDecoder::VideoFrame frame;
        std::vector<int16_t> audio;
        // A decoder whose open() failed must still answer decode() with an error, so a caller that
        // goes on regardless gets a defined result.
        EXPECT_EQ(decoder.decode(frame, audio), ve::VideoDecoder::Packet::Error);
    }
}

TEST(VideoDecoderTest, ATruncatedFileDecodesWhatItHasThenEnds) {
    vetest::TempDir dir;
    const std::string real = vetest::readText(kVideo);
    const std::string path = dir.file("half.mp4");
    vetest::writeText(path, real.substr(0, real.size() / 2));
    ve::VideoDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.open(path, 640, 960, {}, error)) << error;
    ve::VideoDecoder::VideoFrame frame;
    std::vector<int16_t> audio;
    int frames = 0;
    // The count bounds the loop, so a decoder that reports neither an end nor an error cannot hang
    // the test.
    for (int guard = 0; guard < 10000; ++guard) {
        auto p = decoder.decode(frame, audio);
        if (p == ve::VideoDecoder::Packet::Video) ++frames;
        if (p == ve::VideoDecoder::Packet::End || p == ve::VideoDecoder::Packet::Error) break;
    }
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 100);  // the whole file has 100
}

TEST(VideoDecoderTest, FramesFitTheBoxAndSoundIsConverted) {
    ve::VideoDecoder decoder;
    std::string error;
    // The box is 180 wide and 960 high, so the width decides: 360 to 180 is a factor of 0.5, and
    // 540 becomes 270.
    ASSERT_TRUE(decoder.open(kVideo, 180, 960, {22050, 2}, error)) << error;
    EXPECT_EQ(decoder.width(), 180);  // 360x540 halved to fit the width
    EXPECT_EQ(decoder.height(), 270);
    EXPECT_TRUE(decoder.hasAudio());
    EXPECT_NEAR(decoder.duration(), 4.0, 0.1);
    ve::VideoDecoder::VideoFrame frame;
    std::vector<int16_t> audio;
    int frames = 0;
    double lastPts = -1;
    for (;;) {
        auto p = decoder.decode(frame, audio);
        if (p == ve::VideoDecoder::Packet::End) break;
        ASSERT_NE(p, ve::VideoDecoder::Packet::Error);
        if (p != ve::VideoDecoder::Packet::Video) continue;
        ++frames;
        EXPECT_GT(frame.pts, lastPts);
        lastPts = frame.pts;
        EXPECT_EQ(frame.rgba.size(), 180u * 270u * 4u);
    }
    EXPECT_EQ(frames, 48);  // 4 s at 12 frames per second
    // The samples of all packets gather in one vector. With two interleaved channels at 22050 Hz,
    // four seconds come to about 176400 values.
    EXPECT_NEAR(audio.size() / 2.0 / 22050.0, 4.0, 0.1);
    EXPECT_TRUE(std::any_of(audio.begin(), audio.end(), [](int16_t s) { return s > 300; }));
}

// Plays the file on a 1/60 s clock and returns the frame shown at `at` seconds and when it ended.
struct Played {
    std::vector<uint8_t> frameAt;
    double endedAt = 0;
    int frames = 0;
};
// If the clip cannot be opened the result keeps its defaults, and the caller's checks on frame
// count and picture fail.
Played play(double at) {
    ve::VideoStream stream;
    std::string error;
    Played out;
    if (!stream.open(kVideo, 360, 540, {}, error)) return out;
    double t = 0;
    // Stops after 10 s of simulated time in case the stream never reports its end.
    while (!stream.ended() && t < 10) {
        // advance() returns true when a new picture is due. At 12 frames per second that is about
        // one tick in five, so out.frames counts pictures, not ticks.
        if (stream.advance(1.0 / 60.0, true)) ++out.frames;
        t += 1.0 / 60.0;
        if (out.frameAt.empty() && t >= at) out.frameAt = stream.frame().rgba;
    }
    out.endedAt = t;
    return out;
}

TEST(VideoStreamTest, OnATestClockEveryRunShowsTheSameFramesAndEndsWithTheFile) {
    Played a = play(1.5), b = play(1.5);
    EXPECT_EQ(a.frames, 48);
    EXPECT_NEAR(a.endedAt, 4.0, 0.1);
    ASSERT_FALSE(a.frameAt.empty());
    EXPECT_EQ(a.frameAt, b.frameAt);
    // Exact equality holds for these doubles because both runs add the same steps in the same
    // order.
    EXPECT_EQ(a.endedAt, b.endedAt);
}

TEST(VideoStreamTest, SoundIsPulledAndSilenceFillsTheRest) {
    ve::VideoStream stream;
    std::string error;
    ASSERT_TRUE(stream.open(kVideo, 360, 540, {44100, 1}, error)) << error;
    while (!stream.ended()) stream.advance(0.25, true);
    // Filled with 7 so that samples written by readAudio can be told from untouched ones; zeros
    // would look like silence.
    std::vector<int16_t> samples(44100, 7);
    stream.readAudio(samples.data(), samples.size());
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s != 7; }));
    stream.close();
    // After close() the same buffer must be overwritten with zeros, or an audio callback would
    // repeat old sound.
    stream.readAudio(samples.data(), samples.size());
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
