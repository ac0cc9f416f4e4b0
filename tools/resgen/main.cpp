// resgen <assets-dir> <out-dir> [--font <ttf>] [--only <name.json>]
// Reads every *.json of the assets folder (sorted by name) and writes what it
// describes into the resources tree. See docs/resources.md for the schema.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "Art.h"
#include "PlistWriter.h"
#include "Sheet.h"
#include "Sound.h"

namespace fs = std::filesystem;
using namespace resgen;

namespace {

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
    if (from.is_relative()) from = assets / from;
    fs::path to = fs::path(out) / d["to"].asString();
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
    if (d.isMember("plist")) {
        text = plistFromJson(d["plist"]);
    } else if (d.isMember("json")) {
        Json::StreamWriterBuilder w;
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

template <class Fn>
bool each(const Json::Value& doc, const char* key, Fn fn) {
    bool ok = true;
    for (const auto& d : doc[key]) ok = fn(d) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", only;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--font" && i + 1 < args.size()) font = args[++i];
        else if (args[i] == "--only" && i + 1 < args.size()) only = args[++i];
        else positional.push_back(args[i]);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: resgen <assets-dir> <out-dir> [--font <ttf>] [--only <file.json>]\n");
        return 2;
    }
    fs::path assets = positional[0];
    std::string out = positional[1];
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(assets, ec))
        if (e.path().extension() == ".json" && (only.empty() || e.path().filename() == only)) files.push_back(e.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "resgen: no *.json descriptions in %s\n", assets.string().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    if (SDL_Init(0) != 0 || !Art::init(font)) {
        std::fprintf(stderr, "resgen: cannot start SDL_ttf with font %s\n", font.c_str());
        return 1;
    }
    bool ok = true;
    for (const auto& f : files) {
        Json::Value doc;
        if (!readJson(f, doc)) {
            ok = false;
            continue;
        }
        ok = each(doc, "copies", [&](const Json::Value& d) { return copyFile(d, assets, out); }) && ok;
        ok = each(doc, "sheets", [&](const Json::Value& d) { return generateSheet(d, out); }) && ok;
        ok = each(doc, "images", [&](const Json::Value& d) { return generateImage(d, out); }) && ok;
        ok = each(doc, "tiles", [&](const Json::Value& d) { return generateTiles(d, out); }) && ok;
        ok = each(doc, "bitmapFonts", [&](const Json::Value& d) { return generateBitmapFont(d, out); }) && ok;
        ok = each(doc, "sounds", [&](const Json::Value& d) { return generateSound(d, out); }) && ok;
        ok = each(doc, "files", [&](const Json::Value& d) { return writeFile(d, out); }) && ok;
    }
    Art::shutdown();
    SDL_Quit();
    return ok ? 0 : 1;
}
