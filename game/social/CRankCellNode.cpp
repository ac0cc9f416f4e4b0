/*
 * Draws one rank row over a loaded layout and turns its button into a visit to that row's player.
 * create only stores the data; the first onEnter calls build, which uses the place, nickname,
 * portrait and value widgets as position markers and adds its own sprites and labels beside them.
 * A widget absent from the layout just drops its part of the row. A tap on the button sends the
 * visit request, and the answer's callback sets a flag and switches to the friend home scene.
 */
#include "social/CRankCellNode.h"

#include <cstdio>

#include "app/CSceneManager.h"
#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpImage.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CTextFit.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {


// Code-drawn parts go beside the marker they replace, in its parent's space.
void addBeside(ve::Widget* marker, ve::Node* node, const ve::Vec2& at) {
    node->setPosition(at);
    // One z step above the marker keeps the part over it. A marker with no parent leaves the node
    // undrawn.
    if (ve::Node* parent = marker->getParent()) parent->addChild(node, marker->getLocalZOrder() + 1);
}

}  // namespace

CRankCellNode* CRankCellNode::create(const stRankListCellData& row, int rankType) {
    auto* node = new CRankCellNode();
    if (!node->init(row, rankType)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

// Keeps its own copy of the row, so the cell does not depend on the caller's list afterwards.
bool CRankCellNode::init(const stRankListCellData& row, int rankType) {
    if (!ve::Node::init()) return false;
    setName("CRankCellNode");
    m_Row = row;
    m_nRankType = rankType;
    return true;
}

// Never null, because build tests the first character: place 2 gives a medal, while place 4 gets
// the empty string and falls to the number.
const char* CRankCellNode::medalFrame(int place) {
    switch (place) {
        case 1: return "UI_bang_4.png";
        case 2: return "UI_bang_5.png";
        case 3: return "UI_bang_6.png";
        default: return "";
    }
}

void CRankCellNode::onEnter() {
    ve::Node::onEnter();
    // onEnter runs again whenever the cell returns to the stage; a second build would stack a
    // duplicate of every part.
    if (!m_pUi) build();
}

void CRankCellNode::build() {
    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi);

    if (ve::Widget* place = m_pUi->seekWidgetByName("Label_2")) {
        place->setVisible(false);
        const char* medal = medalFrame(m_Row.Nober);
        if (*medal) {
            ve::Sprite* sprite = ve::Sprite::createWithSpriteFrameName(medal);
            sprite->setName("CRankCellNode_medal");
            addBeside(place, sprite, ve::Vec2(place->getPositionX() + 5, place->getPositionY()));
        } else {
            // The longest int, -2147483648, needs 11 characters and the terminator, 12 of the 16
            // bytes.
            char text[16];
            std::snprintf(text, sizeof text, "%d", m_Row.Nober);
            ve::LabelBMFont* number = ve::LabelBMFont::create(text, kNumberFont);
            number->setName("CRankCellNode_place");
            addBeside(place, number, place->getPosition());
        }
    }
    if (ve::Widget* nick = m_pUi->seekWidgetByName("Label_6")) {
        nick->setVisible(false);
        ve::Label* label = ve::Label::create("", CommonFunction::kFontName, 20);
        CTextFit::fit(label, m_Row.NickName, kNickWidth, 0.85f);
        label->setName("CRankCellNode_nick");
        label->setColor(ve::Color3B{90, 58, 26});
        addBeside(nick, label, nick->getPosition());
    }
    // The player's portrait, as the friends rows show it; without one, the default face (no download).
    if (ve::Widget* place = m_pUi->seekWidgetByName("Image_face")) {
        const ve::Size box = place->getContentSize();
        if (!m_Row.CustomFaceVer.empty()) {
            CHttpImage* face = CHttpImage::create(m_Row.CustomFaceVer, box);
            face->setName("CHttpImage");
            addBeside(place, face, place->getPosition());
        } else if (ve::SpriteFrameCache::getInstance()->hasSpriteFrame(kDefaultFace)) {
            ve::Sprite* face = ve::Sprite::createWithSpriteFrameName(kDefaultFace);
            face->setName("CRankCellNode_face");
            // Scaled by width alone, with the same factor for the height: a frame 120 wide in a
            // box 60 wide gets 0.5.
            face->setScale(box.width / face->getContentSize().width);
            addBeside(place, face, place->getPosition());
        }
    }
    if (auto* icon = m_pUi->seekWidget<ve::ImageView>("Image_7"))
        icon->loadTexture(m_Row.Icon + ".png", ve::TextureType::Frame);
    if (ve::Widget* value = m_pUi->seekWidgetByName("Label_8")) {
        value->setVisible(false);
        ve::Label* label = ve::Label::create(CommonFunction::formateCoinValue(m_Row.Value), CommonFunction::kFontName, 20);
        label->setName("CRankCellNode_value");
        label->setColor(ve::Color3B{90, 58, 26});
        // Anchored at its left middle, so a longer value grows to the right from the marker.
        label->setAnchorPoint(ve::Vec2(0, 0.5f));
        addBeside(value, label, value->getPosition());
    }
    if (auto* visit = m_pUi->seekWidget<ve::Button>("Button_46")) {
        visit->setEnabled(true);
        visit->setTouchEnabled(true);
        visit->addTouchEventListener(this, &CRankCellNode::onVisitTouchCallback);
    }
}

void CRankCellNode::onVisitTouchCallback(ve::Ref*, ve::TouchEventType type) {
    // Other touch phases arrive here too; acting on the release alone sends one request per tap.
    if (type != ve::TouchEventType::Ended) return;
    onRequestDirVisitFriend();
}

void CRankCellNode::onRequestDirVisitFriend() {
    const int self = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_DIR_VISIT_FRIEND,
                                                 CMessageCatalogue::buildDirVisitFriendRequest(self, m_Row.UserID), this,
                                                 &CRankCellNode::onRequestDirVisitFriendCallback);
}

void CRankCellNode::onRequestDirVisitFriendCallback() {
    // Set before the scene switch, so the flag already holds its value when the home scene starts.
    CDataManager::getInstance()->setFlagBackRankAndFriend(2);
    CSceneManager::getInstance()->runFriendHomeScene();
}
