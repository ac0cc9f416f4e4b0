#pragma once

#include <string>

#include "Pcm.h"

namespace resgen {

// Levels as the ffmpeg `ebur128` filter reports them. A clip shorter than one 400 ms gating block
// is measured repeated back to back over that block: its level while it sounds.
struct Loudness {
    bool ok = false;
    double lufs = -70;      // integrated loudness
    double truePeak = -70;  // dBTP
};

// Music loops sit at -18 LUFS, every other sound at -14; nothing may pass -1 dBTP.
constexpr double kMusicLufs = -18, kEffectLufs = -14, kMaxTruePeak = -1, kLufsTolerance = 1;

Loudness measureLoudness(const std::string& file);
// Brings `pcm` to `lufs` and keeps its sample peaks under `ceilingDb` with a look-ahead limiter.
bool normaliseLoudness(Pcm& pcm, double lufs, double ceilingDb);
// Squeezes peaks above `ceilingDb` with a gain that never jumps (look-ahead, slow release).
void limitPeaks(Pcm& pcm, double ceilingDb);
// How far the step from the last sample back to the first exceeds the largest step near the
// seam (1 = no larger than the music's own steps there).
double loopSeamRatio(const Pcm& pcm);
// Decodes any sound file to interleaved floats through ffmpeg.
bool decodeSound(const std::string& file, int rate, int channels, Pcm& out);

}  // namespace resgen
