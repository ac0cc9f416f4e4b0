/*
 * Turns JSON animation files into named movement lists and builds nodes that play them.
 * `addArmatureFileInfo` parses a file into a process-wide registry; `init` looks a name up there,
 * loading the matching file on a miss, and hands a copy of the movements to the ArmatureAnimation.
 * While the node is on stage, its scheduled `update` drives that player, which in turn changes the
 * frame of the display sprite.
 */
#include "engine/render/Armature.h"

#include <json/json.h>

#include <map>
#include <memory>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/ArmatureAnimation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"

namespace ve {

namespace {

std::map<std::string, std::vector<ArmatureAnimation::Movement>>& registry() {
    static std::map<std::string, std::vector<ArmatureAnimation::Movement>> r;
    return r;
}

// Drops the directory and the last extension: "anim/hero.ExportJson" becomes "hero".
std::string stem(const std::string& file) {
    size_t slash = file.find_last_of('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace

bool Armature::addArmatureFileInfo(const std::string& file) {
    auto* fu = FileUtils::getInstance();
    std::string text;
    if (fu->fullPathForFilename(file).empty()) {
        log("Armature: file not found: \"%s\"", file.c_str());
        return false;
    }
    if (!fu->getFileData(file, text)) return false;
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(text);
    if (!Json::parseFromStream(b, in, &root, &errs) || !root.isObject() || !root["animations"].isArray()) {
        log("Armature: malformed animation file \"%s\"", file.c_str());
        return false;
    }
    std::string name = root["name"].isString() ? root["name"].asString() : stem(file);
    auto* frames = SpriteFrameCache::getInstance();
    // Sheets must be loaded before the movements are read, since frames are looked up by name in
    // the shared cache below.
    if (root["sheets"].isArray())
        for (const auto& s : root["sheets"])
            if (s.isString()) frames->addSpriteFramesWithFile(s.asString());
    std::vector<ArmatureAnimation::Movement> movements;
    for (const auto& a : root["animations"]) {
        if (!a.isObject()) continue;
        ArmatureAnimation::Movement m;
        // An unnamed movement is called by its position among those kept so far, so the third
        // becomes "2".
        m.name = a["name"].isString() ? a["name"].asString() : std::to_string(movements.size());
        // An explicit delay wins over fps; 20 fps gives 0.05 s per frame. With neither, the
        // default in Movement stays.
        if (a["delay"].isNumeric()) m.delay = a["delay"].asFloat();
        else if (a["fps"].isNumeric() && a["fps"].asFloat() > 0) m.delay = 1.0f / a["fps"].asFloat();
        if (a["loop"].isBool()) m.loop = a["loop"].asBool();
        // Names the cache does not know are left out, which shortens the movement instead of
        // leaving a gap.
        for (const auto& f : a["frames"])
            if (f.isString())
                if (SpriteFrame* sf = frames->getSpriteFrameByName(f.asString())) m.frames.emplace_back(sf);
        movements.push_back(std::move(m));
    }
    // Adding the same name again replaces the list for armatures created later; existing ones keep
    // their own copy.
    registry()[name] = std::move(movements);
    return true;
}

void Armature::removeAllArmatureFileInfo() { registry().clear(); }

// The result of `init` is ignored on purpose of the empty-armature rule: callers get a node even
// when loading fails.
Armature* Armature::create(const std::string& name) {
    auto* a = new Armature();
    a->init(name);
    a->autorelease();
    return a;
}

Armature::Armature() : animation_(new ArmatureAnimation(this)), display_(Sprite::create()) {
    // This reference belongs to the member and is given back in the destructor, apart from
    // whatever the child list holds.
    display_->retain();
    setAnchorPoint({0.5f, 0.5f});
}

Armature::~Armature() {
    animation_->release();
    display_->release();
}

bool Armature::init(const std::string& name) {
    name_ = name;
    if (!registry().count(name)) {
        std::string file = name + ".ExportJson";
        if (FileUtils::getInstance()->fullPathForFilename(file).empty()) {
            log("Armature: unknown armature \"%s\"", name.c_str());
            return false;
        }
        if (!addArmatureFileInfo(file)) return false;
    }
    const auto& movements = registry()[name];
    animation_->setMovements(movements);
    // Size of the first frame; the display sits centred in it.
    Size size;
    // Movements without frames are passed over, so the size and the initial picture come from the
    // first one that has any. If none has, the size stays at its default.
    for (const auto& m : movements)
        if (!m.frames.empty()) {
            size = m.frames[0]->getOriginalSize();
            display_->setDisplayFrame(m.frames[0].get());
            break;
        }
    setContentSize(size);
    // Half the content size centres the sprite: a 100 x 60 frame puts it at (50, 30).
    display_->setPosition(size.width / 2, size.height / 2);
    addChild(display_);
    return true;
}

void Armature::onEnter() {
    Node::onEnter();
    // Updates are tied to being on stage, so playback stands still after `onExit` and goes on from
    // the same time on re-entry.
    scheduleUpdate();
}

void Armature::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void Armature::update(float dt) { animation_->advance(dt); }

}  // namespace ve
