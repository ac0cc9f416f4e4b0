#pragma once

#include <string>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "net/HttpFileInfo.h"

namespace ve {
class Sprite;
}

// A remote image (a portrait) stretched over a box. The local copy in the
// writable folder, named after the path's last segment, is used when present
// and never refreshed; otherwise the image is downloaded once.
class CHttpImage : public ve::Node {
public:
    // path is relative to the image server base URL.
    static CHttpImage* create(const std::string& path, const ve::Size& box);
    using ve::Node::init;
    bool init(const std::string& path, const ve::Size& box);

    void onEnter() override;
    void onImageDownloaded(HttpFileInfo* info);

    ve::Sprite* getSprite() const { return m_pSprite; }

private:
    void showFile(const std::string& localPath);

    std::string m_strPath;
    ve::Size m_BoxSize;
    ve::Sprite* m_pSprite = nullptr;
};
