/*
 * Logs audio commands instead of playing them. Each command appends one Call to calls_ in the
 * order made, and some also update the music, pause and volume state that the getters return;
 * count and lines work on the log alone. Clearing the log leaves that state as it was.
 */
#include "engine/platform/RecordingAudioBackend.h"

namespace ve {

size_t RecordingAudioBackend::count(const std::string& op, const std::string& file) const {
    size_t n = 0;
    // Each match adds 1. After playEffect for a and for b, counting "playEffect" gives 2, and
    // adding the file a gives 1.
    for (auto& c : calls_) n += c.op == op && (file.empty() || c.file == file);
    return n;
}

std::vector<std::string> RecordingAudioBackend::lines() const {
    std::vector<std::string> out;
    for (auto& c : calls_) out.push_back(c.file.empty() ? c.op : c.op + " " + c.file);
    return out;
}

void RecordingAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    calls_.push_back({"playBackgroundMusic", file, loop, 0, 0});
    music_ = file;
    // Without this, music started after a pause would still be reported as not playing.
    musicPaused_ = false;
}
void RecordingAudioBackend::stopBackgroundMusic() {
    calls_.push_back({"stopBackgroundMusic", "", false, 0, 0});
    // An empty name is what marks that no music is playing, whatever the pause flag says.
    music_.clear();
}
void RecordingAudioBackend::pauseBackgroundMusic() {
    calls_.push_back({"pauseBackgroundMusic", "", false, 0, 0});
    musicPaused_ = true;
}
void RecordingAudioBackend::resumeBackgroundMusic() {
    calls_.push_back({"resumeBackgroundMusic", "", false, 0, 0});
    musicPaused_ = false;
}
void RecordingAudioBackend::setBackgroundMusicVolume(float volume) {
    calls_.push_back({"setBackgroundMusicVolume", "", false, volume, 0});
    musicVolume_ = volume;
}
unsigned RecordingAudioBackend::playEffect(const std::string& file, bool loop, unsigned id) {
    // Stores the effects volume in force at this moment, so later volume changes do not alter
    // earlier entries.
    calls_.push_back({"playEffect", file, loop, effectsVolume_, id});
    return id;
}
void RecordingAudioBackend::stopEffect(unsigned id) { calls_.push_back({"stopEffect", "", false, 0, id}); }
void RecordingAudioBackend::pauseAllEffects() { calls_.push_back({"pauseAllEffects", "", false, 0, 0}); }
void RecordingAudioBackend::resumeAllEffects() { calls_.push_back({"resumeAllEffects", "", false, 0, 0}); }
void RecordingAudioBackend::stopAllEffects() { calls_.push_back({"stopAllEffects", "", false, 0, 0}); }
void RecordingAudioBackend::setEffectsVolume(float volume) {
    calls_.push_back({"setEffectsVolume", "", false, volume, 0});
    effectsVolume_ = volume;
}
void RecordingAudioBackend::preloadEffect(const std::string& file) { calls_.push_back({"preloadEffect", file, false, 0, 0}); }
void RecordingAudioBackend::unloadEffect(const std::string& file) { calls_.push_back({"unloadEffect", file, false, 0, 0}); }

}  // namespace ve
