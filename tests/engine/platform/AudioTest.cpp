/*
 * Checks the audio front end against two backends: one that records calls, which is the default,
 * and a real mixer. The front end is a singleton that keeps its volumes when the backend changes,
 * so the fixture restores backend and volumes before each test. Most checks read the recorded
 * calls; the mixer test plays a generated silent file found through the resource root.
 */
#include "engine/platform/Audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "TestSupport.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/MixerAudioBackend.h"
#include "engine/platform/RecordingAudioBackend.h"

using ve::Audio;
using ve::RecordingAudioBackend;

namespace {

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio = Audio::getInstance();
        // A null backend selects the default recording one. This has to come before the cast
        // below, which would otherwise see whatever backend was set before.
        audio->setBackend(nullptr);
        audio->setBackgroundMusicVolume(1);
        audio->setEffectsVolume(1);
        rec = dynamic_cast<RecordingAudioBackend*>(audio->getBackend());
        ASSERT_NE(rec, nullptr);
        // Cleared last, so that the set-up calls above cannot appear in a test's log.
        rec->clear();
    }
    void TearDown() override { audio->setBackend(nullptr); }
    Audio* audio = nullptr;
    // Points into the backend owned by audio, so it must not be used once a test has set another
    // one.
    RecordingAudioBackend* rec = nullptr;
};

// A short mono 16-bit WAV of silence.
void writeWav(const std::string& path, uint32_t samples = 4410) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // Two bytes per sample on one channel: the default 4410 samples make 8820 bytes, or 0.1 s at
    // 44100 Hz.
    uint32_t dataBytes = samples * 2;
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 44 header bytes in total, less 8, gives 36
    // plus the data.
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    // Format chunk of 16 bytes: PCM, one channel, sample rate, bytes per second, bytes per frame
    // and bits per sample. Readers depend on this order and on these field widths.
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(44100 * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    std::string zeros(dataBytes, '\0');
    f.write(zeros.data(), zeros.size());
}

}  // namespace

TEST_F(AudioTest, RecordingBackendIsTheDefaultAndLogsCalls) {
    audio->playBackgroundMusic("music_main.mp3", true);
    unsigned a = audio->playEffect("effect_button.ogg");
    unsigned b = audio->playEffect("effect_dice.ogg", true);
    audio->pauseAllEffects();
    audio->resumeAllEffects();
    audio->stopEffect(b);
    audio->stopAllEffects();

    // Zero is the ID of a failed play, so a successful one must differ from it, and two sounds
    // must be distinguishable.
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(rec->lines(), (std::vector<std::string>{
                                "playBackgroundMusic music_main.mp3", "playEffect effect_button.ogg",
                                "playEffect effect_dice.ogg", "pauseAllEffects", "resumeAllEffects", "stopEffect",
                                "stopAllEffects"}));
    // The text lines leave out the loop flag and the ID, so these are read from the call records
    // by position; index 5 is the stopEffect call.
    EXPECT_TRUE(rec->calls()[0].loop);
    EXPECT_FALSE(rec->calls()[1].loop);
    EXPECT_TRUE(rec->calls()[2].loop);
    EXPECT_EQ(rec->calls()[5].id, b);
    EXPECT_EQ(rec->count("playEffect", "effect_button.ogg"), 1u);
    EXPECT_EQ(rec->currentMusic(), "music_main.mp3");
}

TEST_F(AudioTest, MusicPauseResumeStopAndBackgrounding) {
    audio->playBackgroundMusic("bgm.mp3");
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // Covers the music as well as the effects, unlike pauseAllEffects alone.
    audio->pauseAll();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(rec->count("pauseAllEffects"), 1u);
    audio->resumeAll();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, VolumesAreClampedAndSurviveABackendChange) {
    // Pairs of input and expected volume. Values are limited to 0 to 1, so -1 becomes 0 and 3
    // becomes 1, and the backend must receive the limited value.
    const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {0.0f, 0.0f}};
    for (auto [in, want] : cases) {
        audio->setEffectsVolume(in);
        audio->setBackgroundMusicVolume(in);
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), want);
        EXPECT_FLOAT_EQ(rec->effectsVolume(), want);
        EXPECT_FLOAT_EQ(rec->musicVolume(), want);
    }
    audio->setEffectsVolume(0.25f);
    audio->setBackend(std::make_unique<RecordingAudioBackend>());
    auto* fresh = dynamic_cast<RecordingAudioBackend*>(audio->getBackend());
    ASSERT_NE(fresh, nullptr);
    // The new backend was never told the volume by the test; the front end has to hand it over
    // when the backend is set.
    EXPECT_FLOAT_EQ(fresh->effectsVolume(), 0.25f);
}

// SDL_AUDIODRIVER=dummy gives a real mixer with no sound card.
TEST_F(AudioTest, MixerBackendPlaysFilesFoundOnTheSearchPath) {
    vetest::TempDir dir;
    writeWav(dir.file("click.wav"));
    auto* fu = ve::FileUtils::getInstance();
    auto savedRoot = fu->getResourceRoot();
    // The root is shared by the whole process, hence the saved value that is put back at the end.
    fu->setResourceRoot(dir.path());

    auto mixer = ve::MixerAudioBackend::create();
    if (!mixer) GTEST_SKIP() << "no SDL audio driver";
    audio->setBackend(std::move(mixer));
    vetest::LogCapture logs;
    unsigned id = audio->playEffect("click.wav");
    EXPECT_NE(id, 0u);
    audio->stopEffect(id);
    // A file that cannot be found gives ID 0 and exactly one log line naming it.
    EXPECT_EQ(audio->playEffect("missing.ogg"), 0u);
    EXPECT_EQ(logs.count("missing.ogg"), 1u);

    audio->playBackgroundMusic("click.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    audio->unloadEffect("click.wav");
    audio->setBackend(nullptr);
    fu->setResourceRoot(savedRoot);
}
