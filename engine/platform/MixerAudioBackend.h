#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/AudioBackend.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace ve {

// SDL2_mixer: music streamed, effects decoded once and cached by path. Files are
// found through FileUtils; a missing or undecodable file logs one line and plays nothing.
class MixerAudioBackend : public AudioBackend {
public:
    // nullptr (with a log line) when the audio device cannot be opened.
    static std::unique_ptr<MixerAudioBackend> create();
    ~MixerAudioBackend() override;

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    void setBackgroundMusicVolume(float volume) override;
    unsigned playEffect(const std::string& file, bool loop, unsigned id) override;
    void stopEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;

private:
    MixerAudioBackend() = default;
    Mix_Chunk* chunkFor(const std::string& file);

    Mix_Music* music_ = nullptr;
    std::map<std::string, Mix_Chunk*> chunks_;  // by full path
    std::vector<unsigned> channelOwner_;         // effect id playing on each channel
    float effectsVolume_ = 1.0f;
};

}  // namespace ve
