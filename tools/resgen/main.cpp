// resgen <assets-dir> <out-dir> [--font <ttf>] [--only <name.json>]
// resgen --check-captions <assets-dir>
// resgen --check-sounds <assets-dir> <resources-dir>
// Reads every *.json of the assets folder (sorted by name) and writes what it
// describes into the resources tree. See docs/resources.md for the schema.
// --check-captions lists the placeholder pictures that still draw a caption
// and fails if there is one: finished art carries none. --check-sounds measures
// every shipped sound file against its level (SoundCheck.h).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "Art.h"
#include "JsonPlist.h"
#include "Sheet.h"
#include "Sound.h"
#include "SoundCheck.h"
#include "Svg.h"
#include "Video.h"

namespace fs = std::filesystem;
using namespace resgen;

namespace {

// Parse errors and a top level that is not an object both give false with a message. The object
// test matters because callers look up members by name, which jsoncpp allows on objects and null
// values alone.
bool readJson(const fs::path& p, Json::Value& out) {
    std::ifstream f(p);
    Json::CharReaderBuilder b;
    std::string errs;
    if (!f || !Json::parseFromStream(b, f, &out, &errs)) {
        std::fprintf(stderr, "resgen: %s: %s\n", p.string().c_str(), errs.c_str());
        return false;
    }
    if (!out.isObject()) {
        std::fprintf(stderr, "resgen: %s: the top level must be an object\n", p.string().c_str());
        return false;
    }
    return true;
}

bool copyFile(const Json::Value& d, const fs::path& assets, const std::string& out) {
    if (!d["from"].isString() || !d["to"].isString()) {
        std::fprintf(stderr, "resgen: copy needs from and to\n");
        return false;
    }
    fs::path from = d["from"].asString();
    // A relative source is taken from the assets folder; an absolute one is used as it stands.
    if (from.is_relative()) from = assets / from;
    fs::path to = fs::path(out) / d["to"].asString();
    // The copy overwrites the error code of the folder creation, so a folder that could not be
    // made is reported as a failed copy. Existing targets are replaced.
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "resgen: cannot copy %s: %s\n", from.string().c_str(), ec.message().c_str());
        return false;
    }
    std::printf("copy %s\n", d["to"].asString().c_str());
    return true;
}

// Text, JSON or property-list files written as described.
bool writeFile(const Json::Value& d, const std::string& out) {
    if (!d["file"].isString()) {
        std::fprintf(stderr, "resgen: file entry without a file\n");
        return false;
    }
    std::string path = out + "/" + d["file"].asString();
    std::string text;
    // If an entry gives several contents, plist comes before json and json before text.
    if (d.isMember("plist")) {
        text = plistFromJson(d["plist"]);
    } else if (d.isMember("json")) {
        Json::StreamWriterBuilder w;
        // jsoncpp keeps object members sorted by name, so the written order does not follow the
        // description.
        w["indentation"] = "  ";
        text = Json::writeString(w, d["json"]) + "\n";
    } else if (d["text"].isString()) {
        text = d["text"].asString();
    } else {
        std::fprintf(stderr, "resgen: %s: give plist, json or text\n", d["file"].asString().c_str());
        return false;
    }
    if (!writeText(path, text)) return false;
    std::printf("file %s\n", d["file"].asString().c_str());
    return true;
}

// Looks in the folder itself, not in subfolders. An empty list stands for failure, whether the
// folder could not be read or held no descriptions, and the callers turn it into exit code 1.
std::vector<fs::path> descriptionFiles(const fs::path& assets) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(assets, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified. Sorting makes runs repeatable and decides which description
    // counts as the later one when two name the same thing.
    std::sort(files.begin(), files.end());
    if (ec || files.empty()) {
        std::fprintf(stderr, "resgen: no *.json descriptions in %s\n", assets.string().c_str());
        files.clear();
    }
    return files;
}

int checkSoundLevels(const fs::path& assets, const std::string& resources) {
    std::vector<Json::Value> docs;
    const auto files = descriptionFiles(assets);
    for (const auto& f : files) {
        Json::Value doc;
        // One unreadable description ends the check, since the sounds it lists would otherwise be
        // reported as not described. Generation in main goes on with the remaining descriptions
        // instead.
        if (!readJson(f, doc)) return 1;
        docs.push_back(std::move(doc));
    }
    return files.empty() ? 1 : checkSounds(docs, resources);
}

// Returns 0 when no caption is found and 1 for captions, an unreadable description or an empty
// folder, so it can serve directly as the exit code.
int checkPlaceholderCaptions(const fs::path& assets) {
    const auto files = descriptionFiles(assets);
    if (files.empty()) return 1;
    int count = 0;
    for (const auto& f : files) {
        Json::Value doc;
        if (!readJson(f, doc)) return 1;
        for (const auto& line : placeholderCaptions(doc)) {
            std::printf("%s: placeholder caption %s\n", f.filename().c_str(), line.c_str());
            ++count;
        }
    }
    std::printf("resgen: %d placeholder caption(s) in %zu descriptions\n", count, files.size());
    return count == 0 ? 0 : 1;
}

// Runs fn on each entry of a list and tells whether all succeeded. fn stands left of the && so
// that it still runs after an earlier entry has failed. A missing list has no entries and counts
// as success.
template <class Fn>
bool each(const Json::Value& doc, const char* key, Fn fn) {
    bool ok = true;
    for (const auto& d : doc[key]) ok = fn(d) && ok;
    return ok;
}

}  // namespace

// Runs in stages: arguments, reading the descriptions, merging sheets, copies, sheets, then the
// remaining outputs description by description. Failures in the writing stages are collected in
// ok, so one run reports as many as it can. The exit code is 0 for success, 1 for a failure and 2
// for wrong arguments.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", only;
    std::vector<std::string> positional;
    bool checkCaptions = false, checkLevels = false, fontGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option that lacks its value falls through to the positional arguments: with two
        // folders and a trailing --font there are three, which ends in the usage message.
        if (args[i] == "--font" && i + 1 < args.size()) {
            font = args[++i];
            fontGiven = true;
        } else if (args[i] == "--check-captions") checkCaptions = true;
        else if (args[i] == "--check-sounds") checkLevels = true;
        else if (args[i] == "--only" && i + 1 < args.size()) only = args[++i];
        else positional.push_back(args[i]);
    }
    // The checks return before SDL or a font is started, so they work without either. If both are
    // asked for, the caption check runs alone.
    if (checkCaptions) return positional.size() == 1 ? checkPlaceholderCaptions(positional[0]) : 2;
    if (checkLevels) return positional.size() == 2 ? checkSoundLevels(positional[0], positional[1]) : 2;
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: resgen <assets-dir> <out-dir> [--font <ttf>] [--only <file.json>]\n");
        return 2;
    }
    fs::path assets = positional[0];
    std::string out = positional[1];
    const auto files = descriptionFiles(assets);
    if (files.empty()) return 1;
    // SDL_Init(0) starts no subsystem, so no display or audio device is needed.
    if (SDL_Init(0) != 0 || !Art::init(font)) {
        std::fprintf(stderr, "resgen: cannot start SDL_ttf with font %s\n", font.c_str());
        return 1;
    }
    bool ok = true;
    std::vector<std::pair<fs::path, Json::Value>> docs;
    for (const auto& f : files) {
        Json::Value doc;
        // A description that cannot be read is left out and the exit code becomes 1, but the
        // others are still processed.
        if (readJson(f, doc)) docs.emplace_back(f, std::move(doc));
        else ok = false;
    }
    // Sheets of one name are merged across descriptions, so several areas can add
    // frames to one sheet; a frame named twice keeps its last description.
    // --only: write just what that description names (its sheets whole, merged).
    auto selected = [&only](const fs::path& p) { return only.empty() || p.filename() == only; };
    // The maps sort by key, so the order in which sheets first appear is kept apart in sheetOrder.
    // frameOwner remembers which description last gave a frame, for the message about duplicates.
    std::vector<std::string> sheetOrder;
    std::set<std::string> wantedSheets;
    std::map<std::string, Json::Value> sheets;
    std::map<std::string, std::string> frameOwner;
    for (const auto& [path, doc] : docs) {
        for (const auto& sheet : doc["sheets"]) {
            // The key is folder and name, so sheets called "icons" in two folders stay separate;
            // without a folder it becomes GameFrame/icons.
            std::string key = (sheet["folder"].isString() ? sheet["folder"].asString() : "GameFrame") + "/" +
                              (sheet["name"].isString() ? sheet["name"].asString() : "");
            // Sheets of unselected descriptions are merged as well, because a wanted sheet may
            // hold frames from them; this set decides which are written.
            if (selected(path)) wantedSheets.insert(key);
            if (!sheets.count(key)) {
                sheetOrder.push_back(key);
                sheets[key] = sheet;
                // The frame list is emptied after the copy so that the first description's frames
                // pass through the same duplicate test below as later ones.
                sheets[key]["frames"] = Json::arrayValue;
            }
            Json::Value& merged = sheets[key];
            // Strips may be asked for by any description. (Packing settings stay the
            // first description's: taking later ones would move every frame.)
            if (sheet.isMember("strips") && !merged.isMember("strips")) merged["strips"] = sheet["strips"];
            for (const auto& fr : sheet["frames"]) {
                // A frame without a name is identified by its pattern. A frame "coin" of the sheet
                // above has the id GameFrame/icons:coin.
                std::string id = key + ":" + (fr["name"].isString() ? fr["name"].asString() : fr["pattern"].asString());
                auto owner = frameOwner.find(id);
                if (owner != frameOwner.end()) {
                    std::fprintf(stderr, "resgen: %s described again in %s (was %s); the later one wins\n", id.c_str(),
                                 path.filename().c_str(), owner->second.c_str());
                    // The list is rebuilt without the earlier entry and the new one is appended
                    // after it, so a replaced frame moves to the end.
                    Json::Value kept = Json::arrayValue;
                    for (const auto& old : merged["frames"])
                        if (old["name"] != fr["name"] || old["pattern"] != fr["pattern"]) kept.append(old);
                    merged["frames"] = kept;
                }
                frameOwner[id] = path.filename().string();
                merged["frames"].append(fr);
            }
        }
    }
    // Any other output written by two descriptions is a mistake worth a line.
    std::map<std::string, std::string> written;
    // This is a warning and leaves the exit code alone. It covers all descriptions, even with
    // --only, and says nothing when one description names an output twice. An entry is known by
    // "file", else "to", else "name".
    for (const auto& [path, doc] : docs)
        for (const char* list : {"copies", "images", "tiles", "bitmapFonts", "sounds", "videos", "files"})
            for (const auto& d : doc[list]) {
                std::string out = d["file"].isString() ? d["file"].asString()
                                  : d["to"].isString() ? d["to"].asString()
                                                       : d["name"].asString();
                auto prev = written.find(out);
                if (prev != written.end() && prev->second != path.filename().string())
                    std::fprintf(stderr, "resgen: %s is written by %s and %s; the later one wins\n", out.c_str(),
                                 prev->second.c_str(), path.filename().c_str());
                written[out] = path.filename().string();
            }
    // Copies of all selected descriptions come before any drawing, because one of them may bring
    // in the font that is looked for next.
    for (const auto& [path, doc] : docs)
        if (selected(path))
            ok = each(doc, "copies", [&](const Json::Value& d) { return copyFile(d, assets, out); }) && ok;
    // Text on pictures uses the bundled font once it is in place.
    fs::path bundled = fs::path(out) / "GameFont" / "FZLTTHBJW.ttf";
    // A font given with --font wins, then the bundled one if it exists, then the default path.
    // This has to come before the first SVG is rendered.
    if (!Svg::init(assets.string(), !fontGiven && fs::exists(bundled) ? bundled.string() : font)) ok = false;
    // Sheets wait until the merge is complete, so each wanted one is written once with the frames
    // of all its descriptions.
    for (const auto& key : sheetOrder)
        if (wantedSheets.count(key)) ok = generateSheet(sheets[key], out) && ok;
    for (const auto& [path, doc] : docs) {
        if (!selected(path)) continue;
        ok = each(doc, "images", [&](const Json::Value& d) { return generateImage(d, out); }) && ok;
        ok = each(doc, "tiles", [&](const Json::Value& d) { return generateTiles(d, out); }) && ok;
        ok = each(doc, "bitmapFonts", [&](const Json::Value& d) { return generateBitmapFont(d, out); }) && ok;
        // Sounds must come before videos, since generateVideo needs GameSound/loading.mp3 in the
        // output folder. If another description makes that tune, its file name must sort earlier,
        // or the tune must be there from a previous run.
        ok = each(doc, "sounds", [&](const Json::Value& d) { return generateSound(d, assets.string(), out); }) && ok;
        ok = each(doc, "videos", [&](const Json::Value& d) { return generateVideo(d, out); }) && ok;
        ok = each(doc, "files", [&](const Json::Value& d) { return writeFile(d, out); }) && ok;
    }
    // Shut down in the reverse of the starting order, with SDL last.
    Svg::shutdown();
    Art::shutdown();
    SDL_Quit();
    return ok ? 0 : 1;
}
