/*
 * Shows one image from the writable folder or, when it is not there, from the image server. init
 * only stores the path and box; the sprite is made on the first entry to the stage, and both the
 * local route and the download callback end in showFile, which loads and scales it.
 */
#include "net/CHttpImage.h"

#include "app/CDeploymentSettings.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Sprite.h"
#include "net/CHttpFile.h"

CHttpImage* CHttpImage::create(const std::string& path, const ve::Size& box) {
    return ve::createAutoreleased<CHttpImage>(path, box);
}

bool CHttpImage::init(const std::string& path, const ve::Size& box) {
    m_strPath = path;
    m_BoxSize = box;
    return true;
}

void CHttpImage::onEnter() {
    ve::Node::onEnter();
    // Entering again (a scroll view re-adding its cells) keeps the one sprite.
    if (m_pSprite) return;
    m_pSprite = ve::Sprite::create();
    addChild(m_pSprite);

    const size_t slash = m_strPath.rfind('/');
    // "a/b/7.png" gives "7.png"; a path without a slash is used whole.
    const std::string name = slash == std::string::npos ? m_strPath : m_strPath.substr(slash + 1);
    const std::string local = ve::FileUtils::getInstance()->getWritablePath() + name;
    if (ve::FileUtils::getInstance()->isFileExist(local)) {
        showFile(local);
        return;
    }
    const std::string url = CDeploymentSettings::getInstance()->getImageServerUrl() + m_strPath;
    CHttpFile* file = CHttpFile::create(url.c_str(), "");
    if (file) file->SetHandler(this, &CHttpImage::onImageDownloaded);
}

void CHttpImage::onImageDownloaded(HttpFileInfo* info) {
    if (!info || !m_pSprite) return;
    showFile(info->localPath);
}

void CHttpImage::showFile(const std::string& localPath) {
    if (!m_pSprite->initWithFile(localPath)) return;
    // The size must be read after loading, since it is the divisor: a 200-wide picture in a
    // 100-wide box gets scale 0.5.
    const ve::Size size = m_pSprite->getContentSize();
    // Stretched to the box on both axes; the aspect ratio is not kept.
    if (size.width > 0) m_pSprite->setScaleX(m_BoxSize.width / size.width);
    if (size.height > 0) m_pSprite->setScaleY(m_BoxSize.height / size.height);
}
