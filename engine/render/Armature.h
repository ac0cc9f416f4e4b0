#pragma once

#include <string>

#include "engine/core/Node.h"

namespace ve {

class ArmatureAnimation;
class Sprite;

// A named set of frame animations described by an "<name>.ExportJson" file
// (schema in docs/resources.md): the file lists the sheets to load and, per
// animation, its frames and timing. Shows one sprite; anchor (0.5, 0.5).
// An unknown armature or a bad file: one log line and an empty armature.
class Armature : public Node {
public:
    // Loads "<name>.ExportJson" unless a file describing `name` was added before.
    static Armature* create(const std::string& name);
    // Registers the armature the file describes (under its "name", else the file
    // name without extension). False, with one log line, for a missing or malformed file.
    static bool addArmatureFileInfo(const std::string& exportJsonFile);
    static void removeAllArmatureFileInfo();

    Armature();
    ~Armature() override;
    bool init() override { return true; }
    bool init(const std::string& name);

    const std::string& getArmatureName() const { return name_; }
    ArmatureAnimation* getAnimation() const { return animation_; }
    Sprite* getDisplay() const { return display_; }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

private:
    std::string name_;
    ArmatureAnimation* animation_;
    Sprite* display_;
};

}  // namespace ve
