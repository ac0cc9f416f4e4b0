#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Ref.h"

namespace ve {

class SpriteFrame;
class Texture;

// Sprite frames by name, from sheet property lists (format in docs/resources.md).
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Loads every frame of the sheet; its texture is metadata.textureFileName
    // (next to the sheet first, then through the search paths), else the sheet's
    // name with ".png". A sheet already loaded is not read again. A missing or
    // corrupt sheet or texture: one log line, false, no frames added.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist, Texture* texture);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);

    // Null and one log line naming the frame when no loaded sheet has it.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    SpriteFrame* spriteFrameByName(const std::string& name) const { return getSpriteFrameByName(name); }
    // No log.
    bool hasSpriteFrame(const std::string& name) const { return frames_.count(name) != 0; }
    bool isSheetLoaded(const std::string& plist) const;
    size_t getFrameCount() const { return frames_.size(); }

    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrames();

private:
    SpriteFrameCache() = default;
    bool load(const std::string& plist, const std::string& textureFile, Texture* texture);

    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    // Full sheet path -> frame names it added.
    std::map<std::string, std::vector<std::string>> sheets_;
};

}  // namespace ve
