/*
 * Supplies the house screens with slot places, frame names, sprites and the map backdrop, as
 * helpers that keep no state apart from the shared sprite frame cache. The name builders only
 * format text; frameOrFile turns such a name into a sprite and frameSize measures it. loadSheets
 * fills the cache, so it belongs before the calls that look frames up.
 */
#include "house/HourseArt.h"

#include <cstdio>

#include "engine/core/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/ParallaxNode.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"

namespace {

const ve::Vec2 kSlots[HourseArt::kSlotCount] = {
    {215, 420}, {485, 540}, {240, 710}, {490, 860}, {220, 1020},
    {458, 1190}, {243, 1380}, {450, 1600}, {236, 1750}, {460, 1966},
};

}  // namespace

// Slots count from 1 and the table from 0: slot 3 reads kSlots[2], {240, 710}, while 0 or 11 gives
// {215, 420}.
ve::Vec2 HourseArt::slotPosition(int slot) { return isValidSlot(slot) ? kSlots[slot - 1] : kSlots[0]; }

std::string HourseArt::hourseFrameName(int level, int type) {
    if (type == 0) return "1.png";
    char buf[48];
    std::snprintf(buf, sizeof buf, "fangwu%d_%d.png", level, type);
    return buf;
}

// (9, 2) gives "fangwu9_2a.png"; (8, 2) and (9, 4) have no turning picture.
std::string HourseArt::turningFrameName(int level, int type) {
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
    // The cache is asked first, so a packed frame wins over a loose file of the same name.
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
    for (const char* sheet : {"gameui.plist", "houseui.plist", "fangwu.plist", "beijing.plist", "feiji.plist"})
        if (!cache->isSheetLoaded(sheet)) cache->addSpriteFramesWithFile(sheet);
}

ve::ParallaxNode* HourseArt::createMapBackdrop() {
    ve::ParallaxNode* parallax = ve::ParallaxNode::create();
    struct Backdrop {
        const char* frame;
        int z;
        ve::Vec2 ratio;
    };
    // Farther layers follow the node more slowly: moving it 100 vertically shifts them by 34, 68
    // and 100. Only the nearest one follows sideways.
    for (const Backdrop& b : {Backdrop{"UI_zhucj1.png", -4, {0, 0.34f}}, Backdrop{"UI_zhucj3.png", -3, {0, 0.68f}},
                              Backdrop{"UI_zhucj2.png", -2, {1, 1}}}) {
        ve::Sprite* s = ve::Sprite::createWithSpriteFrameName(b.frame);
        s->setAnchorPoint(ve::Vec2(0, 0));
        s->setScale(1.01f);
        parallax->addChild(s, b.z, b.ratio, ve::Vec2(0, 0));
    }
    return parallax;
}
