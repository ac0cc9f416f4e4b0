#pragma once

#include <string>
#include <vector>

#include "engine/platform/AudioBackend.h"

namespace ve {

// Plays nothing; remembers every call so tests can assert what would have played.
class RecordingAudioBackend : public AudioBackend {
public:
    struct Call {
        std::string op;    // "playBackgroundMusic", "playEffect", "stopAllEffects", ...
        std::string file;  // for calls that name one
        bool loop = false;
        float volume = 0;  // for the volume setters
        unsigned id = 0;   // for effect calls
    };

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // Calls with this op (and this file, when given).
    size_t count(const std::string& op, const std::string& file = "") const;
    // "op file" per call, for readable failure messages.
    std::vector<std::string> lines() const;

    const std::string& currentMusic() const { return music_; }
    float musicVolume() const { return musicVolume_; }
    float effectsVolume() const { return effectsVolume_; }

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override { return !music_.empty() && !musicPaused_; }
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
    std::vector<Call> calls_;
    std::string music_;
    bool musicPaused_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
};

}  // namespace ve
