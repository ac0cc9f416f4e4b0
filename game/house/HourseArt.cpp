/*
 * Names, places and loads the pictures that the house screens share. The frame helpers read the
 * shared sprite frame cache, so loadSheets has to run before they can find its frames. The
 * backdrop takes another path: one table drives both the layers createMapBackdrop builds and the
 * strip files backdropStartFiles lists, which holdBackdropStart then keeps once they are cached.
 */
#include "house/HourseArt.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/ParallaxNode.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/StripSprite.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace {

constexpr const char* kBackdropStrips = "beijing_strips.plist";
constexpr float kBackdropScale = 1.01f;
// resgen's "strips" for the sheet (assets/house.json).
constexpr float kBackdropStripRows = 256;

struct Backdrop {
    const char* frame;
    int z;
    ve::Vec2 ratio;
};
// From back to front: 100 points of scroll move the layers 34, 68 and 100 vertically, and only the
// last one moves sideways.
const Backdrop kBackdrops[] = {{"UI_zhucj1.png", -4, {0, 0.34f}}, {"UI_zhucj3.png", -3, {0, 0.68f}},
                               {"UI_zhucj2.png", -2, {1, 1}}};

const ve::Vec2 kSlots[HourseArt::kSlotCount] = {
    {215, 420}, {485, 540}, {240, 710}, {490, 860}, {220, 1020},
    {458, 1190}, {243, 1380}, {450, 1600}, {236, 1750}, {460, 1966},
};

}  // namespace

// Slot 3 is kSlots[2], {240, 710}; 0 and 11 both land on slot 1's {215, 420}.
ve::Vec2 HourseArt::slotPosition(int slot) { return isValidSlot(slot) ? kSlots[slot - 1] : kSlots[0]; }

std::string HourseArt::hourseFrameName(int level, int type) {
    if (type == 0) return "1.png";
    char buf[48];
    std::snprintf(buf, sizeof buf, "fangwu%d_%d.png", level, type);
    return buf;
}

std::string HourseArt::turningFrameName(int level, int type) {
    // Level 9 with type 2 gives "fangwu9_2a.png"; an empty name means there is no sprite to make.
    if (level != 9 || type < 1 || type > 3) return "";
    char buf[48];
    std::snprintf(buf, sizeof buf, "fangwu%d_%da.png", level, type);
    return buf;
}

ve::Vec2 HourseArt::turningPosition(int type) {
    switch (type) {
    case 2: return {65, 78};
    case 3: return {85, 78};
    default: return {68, 78};
    }
}

ve::Sprite* HourseArt::frameOrFile(const std::string& name) {
    // A loaded sheet wins over a loose file of the same name.
    if (ve::SpriteFrameCache::getInstance()->hasSpriteFrame(name)) return ve::Sprite::createWithSpriteFrameName(name);
    if (!ve::FileUtils::getInstance()->fullPathForFilename(name).empty()) return ve::Sprite::create(name);
    return ve::Sprite::createWithSpriteFrameName(name);  // logs the missing frame, draws nothing
}

ve::Size HourseArt::frameSize(const std::string& name) {
    ve::SpriteFrame* f = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    return f ? f->getOriginalSize() : ve::Size();
}

void HourseArt::loadSheets() {
    auto* cache = ve::SpriteFrameCache::getInstance();
    for (const char* sheet : {"gameui.plist", "houseui.plist", "fangwu.plist", "feiji.plist"})
        if (!cache->isSheetLoaded(sheet)) cache->addSpriteFramesWithFile(sheet);
}

ve::ParallaxNode* HourseArt::createMapBackdrop() {
    ve::ParallaxNode* parallax = ve::ParallaxNode::create();
    for (const Backdrop& b : kBackdrops) {
        ve::Node* layer = nullptr;
        ve::StripSprite* strips = ve::StripSprite::create(kBackdropStrips, b.frame);
        // With no strips for this frame the whole sheet is used instead, loaded at most once for
        // the three layers.
        if (strips->getStripCount() > 0) {
            layer = strips;
        } else {
            auto* frames = ve::SpriteFrameCache::getInstance();
            if (!frames->isSheetLoaded("beijing.plist")) frames->addSpriteFramesWithFile("beijing.plist");
            layer = ve::Sprite::createWithSpriteFrameName(b.frame);
        }
        // The bottom-left anchor makes the scale grow up and to the right, so the layers share one
        // corner at the start.
        layer->setAnchorPoint(ve::Vec2(0, 0));
        layer->setScale(kBackdropScale);
        parallax->addChild(layer, b.z, b.ratio, ve::Vec2(0, 0));
    }
    return parallax;
}

std::vector<std::string> HourseArt::backdropStartFiles() {
    // At the map's start every layer stands on its bottom edge; the strips load
    // one strip's height ahead of the screen (StripSprite).
    const float rows = ve::Director::getInstance()->getWinSize().height / kBackdropScale;
    // A window 1010 high shows 1010 / 1.01 = 1000 strip rows, so each layer lists its files for
    // rows 0 to 1256.
    std::vector<std::string> files;
    for (const Backdrop& b : kBackdrops)
        for (std::string& f : ve::StripSprite::stripFiles(kBackdropStrips, b.frame, 0, rows + kBackdropStripRows))
            files.push_back(std::move(f));
    return files;
}

size_t HourseArt::holdBackdropStart() {
    // Never freed: the strips outlive every scene, and no GL call runs at exit.
    static auto* held = new std::vector<ve::RefPtr<ve::Texture>>();
    auto* cache = ve::TextureCache::getInstance();
    for (const std::string& file : backdropStartFiles()) {
        // This looks in the cache without loading, so call it after the preload: a file not there
        // yet is skipped. A later call adds what has come in since, and the find keeps a texture
        // from being held twice.
        ve::Texture* t = cache->getTextureForKey(file);
        if (t && std::find(held->begin(), held->end(), ve::RefPtr<ve::Texture>(t)) == held->end()) held->push_back(t);
    }
    return held->size();
}
