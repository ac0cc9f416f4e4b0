/*
 * Builds the ordered frame list that an Animation holds, from ready frames, image files or names
 * in the sprite frame cache. Every route ends in `addSpriteFrame`, which drops nulls.
 */
#include "engine/render/Animation.h"

#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

Animation* Animation::create() { return createAutoreleased<Animation>(); }

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned loops) {
    return createAutoreleased<Animation>(frames, delayPerUnit, loops);
}

bool Animation::init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    // Appends to the list; null entries are left out, so they add nothing to the duration.
    for (SpriteFrame* f : frames) addSpriteFrame(f);
    delay_ = delayPerUnit;
    loops_ = loops;
    return true;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    // Ignoring null lets the name lookup pass its result straight in, even when no frame was
    // found.
    if (frame) frames_.emplace_back(frame);
}

void Animation::addSpriteFrameWithFileName(const std::string& file) {
    // The frame's rectangle starts at the origin and spans the texture's whole content size.
    if (Texture* t = TextureCache::getInstance()->addImage(file))
        addSpriteFrame(SpriteFrame::create(t, Rect({0, 0}, t->getContentSize())));
}

void Animation::addSpriteFrameWithName(const std::string& name) {
    addSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

}  // namespace ve
