/*
 * Fills a profile from a JSON file and checks it against what the simulator can play. load parses
 * the text, takes the optional name, heartbeat and ranges, and last the required activities; a
 * missing optional key leaves the default in place. It stops at the first bad value with a
 * message, and what was read before that stays in the object, so after a false return the profile
 * may be partly filled.
 */
#include "Profile.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/value.h>

const std::vector<std::string>& Profile::activityNames() {
    static const std::vector<std::string> names = {"main_map", "collect", "house",  "flowers", "friends", "visit",
                                                   "search",   "ranks",   "shop",   "sign_in", "gallery", "profile"};
    return names;
}

namespace {

bool readRange(const Json::Value& root, const char* key, Profile::Range& r, std::string& error) {
    if (!root.isMember(key)) return true;
    const Json::Value& v = root[key];
    // The checks run left to right, so v[0] and v[1] are looked at only once v is known to be an
    // array of two. Equal ends are accepted: [5, 5] is a fixed time.
    if (!v.isArray() || v.size() != 2 || !v[0].isNumeric() || !v[1].isNumeric() || v[0].asDouble() < 0 ||
        v[1].asDouble() < v[0].asDouble()) {
        error = std::string(key) + ": want [low, high] seconds, low <= high";
        return false;
    }
    r.lo = v[0].asDouble();
    r.hi = v[1].asDouble();
    return true;
}

}  // namespace

bool Profile::load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    Json::Value root;
    std::string perr;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &perr) || !root.isObject()) {
        error = path + ": not a JSON object " + perr;
        return false;
    }
    if (root["name"].isString()) name = root["name"].asString();
    if (root.isMember("heartbeat_seconds")) {
        if (!root["heartbeat_seconds"].isNumeric() || root["heartbeat_seconds"].asDouble() <= 0) {
            error = "heartbeat_seconds: want a positive number";
            return false;
        }
        heartbeatSeconds = root["heartbeat_seconds"].asDouble();
    }
    if (!readRange(root, "think_seconds", thinkSeconds, error) || !readRange(root, "tap_seconds", tapSeconds, error) ||
        !readRange(root, "match_every_seconds", matchEverySeconds, error) ||
        !readRange(root, "match_seconds", matchSeconds, error))
        return false;
    // With the defaults the longest match, 50 s, ends before the shortest interval, 60 s;
    // match_seconds of [25, 60] would be refused. An interval that starts at 0 skips the check.
    if (matchSeconds.hi >= matchEverySeconds.lo && matchEverySeconds.lo > 0) {
        error = "match_seconds must end before the next match is due (match_every_seconds)";
        return false;
    }
    const Json::Value& acts = root["activities"];
    if (!acts.isObject() || acts.empty()) {
        error = "activities: want an object of name: weight";
        return false;
    }
    activities.clear();
    for (const std::string& key : acts.getMemberNames()) {
        const auto& known = activityNames();
        // An unknown name would match no branch in Simulator::runActivity and quietly use up its
        // share of the draws.
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            error = "activities: unknown activity \"" + key + "\"";
            return false;
        }
        if (!acts[key].isNumeric() || acts[key].asDouble() < 0) {
            error = "activities." + key + ": want a weight >= 0";
            return false;
        }
        activities.emplace_back(key, acts[key].asDouble());
    }
    return true;
}
