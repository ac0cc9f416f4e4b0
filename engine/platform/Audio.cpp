/*
 * Fronts a replaceable audio backend. Playback calls go straight to it, while the clamped volumes
 * and the effect id counter stay here and so outlive a change of backend. There is a backend from
 * construction on, and setBackend never leaves the pointer null, so the other methods use it
 * unchecked.
 */
#include "engine/platform/Audio.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/RecordingAudioBackend.h"

namespace ve {
namespace {
// std::clamp would hand NaN back, since both its comparisons are false, so NaN becomes silence
// first. 1.7 gives 1 and -0.2 gives 0.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

Audio* Audio::getInstance() {
    static Audio* instance = new Audio();
    return instance;
}

Audio::Audio() : backend_(std::make_unique<RecordingAudioBackend>()) {}

void Audio::playBackgroundMusic(const std::string& file, bool loop) { backend_->playBackgroundMusic(file, loop); }
void Audio::stopBackgroundMusic() { backend_->stopBackgroundMusic(); }
void Audio::pauseBackgroundMusic() { backend_->pauseBackgroundMusic(); }
void Audio::resumeBackgroundMusic() { backend_->resumeBackgroundMusic(); }
bool Audio::isBackgroundMusicPlaying() { return backend_->isBackgroundMusicPlaying(); }

void Audio::setBackgroundMusicVolume(float volume) {
    musicVolume_ = clamp01(volume);
    backend_->setBackgroundMusicVolume(musicVolume_);
}

unsigned Audio::playEffect(const std::string& file, bool loop) {
    unsigned id = nextId_++;
    // 0 is the id for a failed play, so the counter skips it when the unsigned value wraps round.
    if (nextId_ == 0) nextId_ = 1;
    return backend_->playEffect(file, loop, id);
}

void Audio::stopEffect(unsigned id) {
    // The result of a failed playEffect can be passed in as it is; 0 does nothing.
    if (id) backend_->stopEffect(id);
}
void Audio::pauseAllEffects() { backend_->pauseAllEffects(); }
void Audio::resumeAllEffects() { backend_->resumeAllEffects(); }
void Audio::stopAllEffects() { backend_->stopAllEffects(); }

void Audio::setEffectsVolume(float volume) {
    effectsVolume_ = clamp01(volume);
    backend_->setEffectsVolume(effectsVolume_);
}

void Audio::preloadEffect(const std::string& file) { backend_->preloadEffect(file); }
void Audio::unloadEffect(const std::string& file) { backend_->unloadEffect(file); }

void Audio::pauseAll() {
    backend_->pauseBackgroundMusic();
    backend_->pauseAllEffects();
}

void Audio::resumeAll() {
    backend_->resumeBackgroundMusic();
    backend_->resumeAllEffects();
}

void Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
    // Effects are stopped while the old backend still exists; the assignment below destroys it.
    if (backend_) backend_->stopAllEffects();
    backend_ = backend ? std::move(backend) : std::make_unique<RecordingAudioBackend>();
    backend_->setBackgroundMusicVolume(musicVolume_);
    backend_->setEffectsVolume(effectsVolume_);
}

}  // namespace ve
