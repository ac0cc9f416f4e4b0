#pragma once

#include <memory>
#include <string>

#include "engine/platform/AudioBackend.h"

namespace ve {

// Background music and sound effects. The default backend is the silent
// RecordingAudioBackend (headless runs and tests); the desktop player installs
// MixerAudioBackend. Main thread.
class Audio {
public:
    static Audio* getInstance();

    void playBackgroundMusic(const std::string& file, bool loop = false);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying();
    // Clamped to 0..1.
    void setBackgroundMusicVolume(float volume);
    float getBackgroundMusicVolume() const { return musicVolume_; }

    // An id for stopEffect; 0 when the effect could not be played.
    unsigned playEffect(const std::string& file, bool loop = false);
    void stopEffect(unsigned id);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    // Clamped to 0..1.
    void setEffectsVolume(float volume);
    float getEffectsVolume() const { return effectsVolume_; }
    void preloadEffect(const std::string& file);
    void unloadEffect(const std::string& file);

    // Going to the background and back: music and effects pause and resume together.
    void pauseAll();
    void resumeAll();

    // nullptr restores a fresh recording backend. The current volumes are applied to the new one.
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* getBackend() const { return backend_.get(); }

private:
    Audio();
    std::unique_ptr<AudioBackend> backend_;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    unsigned nextId_ = 1;
};

}  // namespace ve
