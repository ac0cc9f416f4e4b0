/*
 * Plays music and effects through SDL_mixer, whose device and channels are global to the process.
 * create opens the audio subsystem and the destructor shuts it down again. File names are resolved
 * through FileUtils; an effect then passes through chunkFor, which caches the decoded sound, to a
 * free mixer channel. channelOwner_ ties that channel to the caller's id so that stopEffect can
 * find it.
 */
#include "engine/platform/MixerAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace ve {
namespace {
constexpr int kChannels = 32;
// Scales 0..1 to the mixer's 0..128 and rounds to nearest: 0.5 gives 64, and 0.3 gives 38.4, so
// 38.
int toMixVolume(float v) { return static_cast<int>(std::lround(v * MIX_MAX_VOLUME)); }
}  // namespace

std::unique_ptr<MixerAudioBackend> MixerAudioBackend::create() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("Audio: cannot start SDL audio: %s", SDL_GetError());
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("Audio: cannot open the audio device: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    std::unique_ptr<MixerAudioBackend> b(new MixerAudioBackend());
    // One entry per mixer channel, so a channel number can index it directly.
    b->channelOwner_.assign(kChannels, 0);
    return b;
}

MixerAudioBackend::~MixerAudioBackend() {
    // Order matters: playback ends, then music and chunks are freed while the mixer is still open,
    // and the device closes last.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        log("Audio: music file not found: %s", file.c_str());
        return;
    }
    music_ = Mix_LoadMUS(path.c_str());
    if (!music_) {
        log("Audio: cannot load music %s: %s", path.c_str(), Mix_GetError());
        return;
    }
    // For music the number counts plays, so 1 means once; for effects it counts repeats, so there
    // 0 means once.
    if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) log("Audio: cannot play music %s: %s", path.c_str(), Mix_GetError());
}

void MixerAudioBackend::stopBackgroundMusic() {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
}
void MixerAudioBackend::pauseBackgroundMusic() { Mix_PauseMusic(); }
void MixerAudioBackend::resumeBackgroundMusic() { Mix_ResumeMusic(); }
// Mix_PlayingMusic stays true for paused music, hence the second test.
bool MixerAudioBackend::isBackgroundMusicPlaying() { return Mix_PlayingMusic() && !Mix_PausedMusic(); }
void MixerAudioBackend::setBackgroundMusicVolume(float volume) { Mix_VolumeMusic(toMixVolume(volume)); }

Mix_Chunk* MixerAudioBackend::chunkFor(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        log("Audio: effect file not found: %s", file.c_str());
        return nullptr;
    }
    // Keyed by the resolved path, so two names that lead to the same file share one chunk.
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
        log("Audio: cannot load effect %s: %s", path.c_str(), Mix_GetError());
        return nullptr;
    }
    chunks_[path] = chunk;
    return chunk;
}

unsigned MixerAudioBackend::playEffect(const std::string& file, bool loop, unsigned id) {
    Mix_Chunk* chunk = chunkFor(file);
    if (!chunk) return 0;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= static_cast<int>(channelOwner_.size())) return 0;  // every channel busy
    // Volume belongs to the channel, not the chunk, so it is set again for whichever channel was
    // picked.
    Mix_Volume(ch, toMixVolume(effectsVolume_));
    channelOwner_[static_cast<size_t>(ch)] = id;
    return id;
}

// An entry outlives its effect until the channel is reused, so Mix_Playing filters out channels
// that have already finished.
void MixerAudioBackend::stopEffect(unsigned id) {
    for (size_t ch = 0; ch < channelOwner_.size(); ++ch)
        if (channelOwner_[ch] == id && Mix_Playing(static_cast<int>(ch))) Mix_HaltChannel(static_cast<int>(ch));
}

void MixerAudioBackend::pauseAllEffects() { Mix_Pause(-1); }
void MixerAudioBackend::resumeAllEffects() { Mix_Resume(-1); }
void MixerAudioBackend::stopAllEffects() { Mix_HaltChannel(-1); }

void MixerAudioBackend::setEffectsVolume(float volume) {
    effectsVolume_ = volume;
    Mix_Volume(-1, toMixVolume(volume));
}

void MixerAudioBackend::preloadEffect(const std::string& file) { chunkFor(file); }

void MixerAudioBackend::unloadEffect(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    // A file that cannot be found gives an empty path, which chunkFor never caches, so the call
    // ends here.
    auto it = chunks_.find(path);
    if (it == chunks_.end()) return;
    // Halt channels still playing this chunk before freeing it.
    for (int ch = 0; ch < static_cast<int>(channelOwner_.size()); ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
    Mix_FreeChunk(it->second);
    chunks_.erase(it);
}

}  // namespace ve
