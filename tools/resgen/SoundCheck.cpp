/*
 * Compares the sound files on disk with their descriptions in both directions. The descriptions
 * are gathered into a map keyed by path; walking the folder takes out the entries it meets, so
 * what remains at the end is described but absent. Each described file is measured for level
 * first, and just speech and music loops are then decoded for their length, seam and size limits.
 */
#include "SoundCheck.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "Loudness.h"
#include "Sound.h"

namespace fs = std::filesystem;

namespace resgen {

namespace {

constexpr double kMaxSeamRatio = 2.0, kLongestCall = 0.8;
constexpr uintmax_t kMaxLoopBytes = 1500 * 1000;

// Returns the first fault found as text, or an empty string when the file passes.
std::string checkOne(const fs::path& file, const Json::Value& desc) {
    const bool loop = isMusicLoop(desc);
    const double target = loop ? kMusicLufs : kEffectLufs;
    const Loudness l = measureLoudness(file.string());
    char buf[160];
    if (!l.ok) return "cannot be measured";
    if (std::fabs(l.lufs - target) > kLufsTolerance || l.truePeak > kMaxTruePeak) {
        std::snprintf(buf, sizeof buf, "%.1f LUFS, %.1f dBTP (wants %.0f +-%.0f LUFS, at most %.0f dBTP)", l.lufs,
                      l.truePeak, target, kLufsTolerance, kMaxTruePeak);
        return buf;
    }
    if (desc["kind"] != "speech" && !loop) return "";
    Pcm pcm;
    if (!decodeSound(file.string(), loop ? 44100 : 22050, loop ? 2 : 1, pcm)) return "cannot be decoded";
    if (!loop) {
        // The limit itself is already too long: 0.79 s passes, 0.80 s does not.
        if (pcm.seconds() < kLongestCall) return "";
        std::snprintf(buf, sizeof buf, "a call of %.2f s (at most %.1f)", pcm.seconds(), kLongestCall);
        return buf;
    }
    const double want = desc["loopSeconds"].asDouble(), seam = loopSeamRatio(pcm);
    const uintmax_t bytes = fs::file_size(file);
    // One millisecond is about 44 frames at 44100 Hz, so a loop padded by an encoder fails here.
    if (std::fabs(pcm.seconds() - want) > 0.001 || seam > kMaxSeamRatio || bytes > kMaxLoopBytes) {
        std::snprintf(buf, sizeof buf, "loop of %.3f s (wants %.3f), seam %.2f (at most %.1f), %ju bytes (at most %ju)",
                      pcm.seconds(), want, seam, kMaxSeamRatio, bytes, kMaxLoopBytes);
        return buf;
    }
    return "";
}

}  // namespace

int checkSounds(const std::vector<Json::Value>& descriptions, const std::string& resources) {
    std::map<std::string, Json::Value> described;
    // A path described twice keeps its last description.
    for (const auto& doc : descriptions)
        for (const auto& d : doc["sounds"])
            if (d["file"].isString()) described[d["file"].asString()] = d;
    const fs::path root = fs::path(resources) / "GameSound";
    std::error_code ec;
    int checked = 0, failed = 0;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".ogg" && ext != ".mp3" && ext != ".wav")) continue;
        // Keys are relative to the resources folder with forward slashes, such as
        // GameSound/loading.mp3, and must match the "file" text exactly.
        const std::string rel = fs::relative(it->path(), resources).generic_string();
        auto d = described.find(rel);
        const std::string fault = d == described.end() ? "is not described in assets/" : checkOne(it->path(), d->second);
        if (d != described.end()) described.erase(d);
        ++checked;
        if (!fault.empty()) {
            ++failed;
            std::printf("%s: %s\n", rel.c_str(), fault.c_str());
        }
    }
    for (const auto& [rel, d] : described) {
        ++failed;
        std::printf("%s: described but not in %s\n", rel.c_str(), resources.c_str());
    }
    // A missing folder, a walk that broke off and a folder without sounds all fail, so an empty
    // check cannot pass.
    if (ec || checked == 0) {
        std::fprintf(stderr, "resgen: no sounds under %s\n", root.string().c_str());
        return 1;
    }
    std::printf("resgen: %d fault(s) in %d sound files\n", failed, checked);
    return failed == 0 ? 0 : 1;
}

}  // namespace resgen
