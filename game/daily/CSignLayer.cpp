/*
 * Builds the sign-in card over the map, one cell per day, and signs the player in when the current
 * cell is tapped. The card is laid out once from a snapshot of the day list and sign state,
 * comparing each cell's index with SignNumber. A tap sends MSG_SIGN; the reply adds the reward to
 * the local data, moves the sign state on, tells the listener and replaces the glow with a check.
 * The sign state itself lives in CDataManager, so touches and the reply read it there and not from
 * the snapshot.
 */
#include "daily/CSignLayer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/CSceneManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CommonFunction.h"

namespace {

constexpr const char* kSheets[] = {"gameui.plist", "qiandao.plist"};
constexpr const char* kBackgroundFrame = "UI_qiandao_1.png";
constexpr const char* kCellFrame = "UI_qiandao_2.png";
constexpr const char* kCheckFrame = "UI_qiandao_5.png";
constexpr const char* kTitleFrame = "UI_qiandao_6.png";
constexpr const char* kCloseFrame = "closed.png";
constexpr const char* kGlowFrame = "UI_qiandao_glow.png";
const ve::Color4B kDimColor(0, 0, 0, 100);
const ve::Color4B kVeilColor(0, 0, 0, 120);
const ve::Color3B kDayColor(255, 242, 192);  // cream: the ink outline makes it read on a cell, a check or a dim
const ve::Color3B kAmountColor(255, 242, 192);
// Day and amount sit in the cell's top band and under its picture.
constexpr float kDayLift = 32.0f;
constexpr float kAmountDrop = 31.0f;

// Reward pictures are named by the server: a frame when a sheet has it, else a loose file.
ve::Sprite* pictureOf(const std::string& name) {
    // A null result is allowed: the cell is then shown without a picture.
    if (ve::SpriteFrameCache::getInstance()->hasSpriteFrame(name)) return ve::Sprite::createWithSpriteFrameName(name);
    if (!name.empty() && !ve::FileUtils::getInstance()->fullPathForFilename(name).empty())
        return ve::Sprite::create(name);
    ve::log("CSignLayer: no picture \"%s\" for a day", name.c_str());
    return nullptr;
}

// Error boxes and the waiting mask share or exceed the card's priority but are
// registered later; the card lets them have the touch while they are up.
bool modalAbove() {
    // Both are looked up by tag as direct children of the running scene; with no scene recorded
    // nothing counts as being above the card.
    ve::Scene* scene = CSceneManager::getInstance()->getRunningScene();
    return scene && (scene->getChildByTag(CHttpManager::kErrorBoxTag) || scene->getChildByTag(CHttpManager::kWaitMaskTag));
}

}  // namespace

CSignLayer* CSignLayer::create() { return ve::createAutoreleased<CSignLayer>(); }

bool CSignLayer::init() {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    auto* cache = ve::SpriteFrameCache::getInstance();
    // The sheets must be in the cache before the sprites below ask for their frames by name. One
    // that is already loaded is not read again.
    for (const char* sheet : kSheets)
        if (!cache->isSheetLoaded(sheet)) cache->addSpriteFramesWithFile(sheet);

    // Copies, so the whole card is drawn from one state even if the shared data changes later.
    const std::vector<stSignData> days = *CDataManager::getInstance()->getSignData();
    const stSignInfo info = *CDataManager::getInstance()->getSignInfo();
    const ve::Size win = ve::Director::getInstance()->getWinSize();
    // Only a list of exactly kTallDays entries gets the tall layout: c moves the title, the close
    // button and the cells together, and the background, which stays centred, is 770 high instead
    // of 670. A new element tied to the card's top needs c as well.
    const float c = days.size() == static_cast<size_t>(kTallDays) ? static_cast<float>(kTallShift) : 0.0f;

    // The map behind the card steps back.
    ve::LayerColor* veil = ve::LayerColor::create(kVeilColor, win.width, win.height);
    veil->setName(kVeilName);
    addChild(veil, -3);

    ve::Scale9Sprite* back = ve::Scale9Sprite::createWithSpriteFrameName(kBackgroundFrame);
    back->setName(kBackgroundName);
    back->setPreferredSize(ve::Size(530, c > 0 ? 770 : 670));
    back->setPosition(win.width / 2, win.height / 2);
    addChild(back, -2);

    ve::Sprite* title = ve::Sprite::createWithSpriteFrameName(kTitleFrame);
    title->setName(kTitleName);
    title->setPosition(win.width / 2, win.height - 178 + c);
    addChild(title);

    ve::Sprite* close = ve::Sprite::createWithSpriteFrameName(kCloseFrame);
    close->setName(kCloseName);
    close->setPosition(win.width / 2 + 250, win.height - 178 + c);
    addChild(close, 1, kCloseTag);

    ve::SpriteFrame* cellFrame = cache->getSpriteFrameByName(kCellFrame);
    // The frame's own size is the grid's pitch, so cells touch without gaps; a cell picture of
    // another size moves the whole grid.
    const ve::Size cell = cellFrame ? cellFrame->getOriginalSize() : ve::Size();
    // The number of days signed so far is also the zero-based index of the next day to sign: with
    // 3 signed, index 3 is the fourth day.
    const int k = info.SignNumber;
    for (size_t i = 0; i < days.size(); ++i) {
        const int o = static_cast<int>(i);
        ve::Sprite* s = ve::Sprite::createWithSpriteFrameName(kCellFrame);
        s->setName(kCellName);
        // Cells fill row by row from the top left. Index 0 sits at x 124, y 698 + c; index
        // kCellsPerRow is back at x 124, one cell height lower.
        s->setPosition(static_cast<float>(o % kCellsPerRow) * cell.width + 124,
                       698 - static_cast<float>(o / kCellsPerRow) * cell.height + c);
        if (ve::Sprite* reward = pictureOf(days[i].RewardImg)) {
            reward->setPosition(s->getContentSize().width / 2, s->getContentSize().height / 2);
            s->addChild(reward);
        }
        addChild(s);
        addDayLabels(s, o + 1, days[i].RewardHowMach);

        // Days past the next one to sign are dimmed and never become the current cell.
        if (o > k) {
            addDim(s);
            continue;
        }
        // SignNumber already includes today here. With SignNumber 3, indexes 0 to 2 get a check
        // and index 3, which is not open until the next day, is dimmed.
        if (info.bSignToday) {
            if (o == k)
                addDim(s);
            else
                addCheck(s);
        }
        // Overwritten on each pass, so it ends at index k, or at the last cell when k is beyond
        // the list. It stays null for an empty list or a negative k.
        m_pCurCell = s;
    }
    if (m_pCurCell && !info.bSignToday) addGlow(m_pCurCell);
    return true;
}

// The labels are children of the card and not of the cell, so their depth of 2 keeps them above
// the glow at 1 and the dims and checks added without a depth.
void CSignLayer::addDayLabels(const ve::Node* cell, int dayOfMonth, int amount) {
    // Large enough for any int: at most 11 characters plus two three-byte UTF-8 signs and the
    // terminator make 18 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "第%d天", dayOfMonth);
    ve::Label* label = ve::Label::create(text, CommonFunction::kFontName, 18);
    label->setName(kDayName);
    label->setColor(kDayColor);
    label->setPosition(cell->getPositionX(), cell->getPositionY() + kDayLift);
    addChild(label, 2);
    // A day without a positive amount shows only its number.
    if (amount <= 0) return;
    std::snprintf(text, sizeof text, "×%d", amount);
    ve::Label* figure = ve::Label::create(text, CommonFunction::kFontName, 18);
    figure->setName(kAmountName);
    figure->setColor(kAmountColor);
    figure->setPosition(cell->getPositionX(), cell->getPositionY() - kAmountDrop);
    addChild(figure, 2);
}

void CSignLayer::addGlow(const ve::Node* cell) {
    ve::Sprite* glow = ve::Sprite::createWithSpriteFrameName(kGlowFrame);
    glow->setName(kGlowName);
    glow->setPosition(cell->getPosition());
    // One pulse takes 1.6 seconds, down to opacity 120 and back to 255, and repeats until the
    // reply removes the node.
    glow->runAction(ve::RepeatForever::create(
        ve::Sequence::create(ve::FadeTo::create(0.8f, 120), ve::FadeTo::create(0.8f, 255))));
    addChild(glow, 1);
}

void CSignLayer::addDim(const ve::Node* cell) {
    ve::LayerColor* dim = ve::LayerColor::create(kDimColor, cell->getContentSize().width, cell->getContentSize().height);
    dim->setName(kDimName);
    // A colour layer is otherwise placed by its lower left corner; honouring the anchor, set to
    // the middle, centres the dim on the cell's position.
    dim->setIgnoreAnchorPointForPosition(false);
    dim->setAnchorPoint(ve::Vec2(0.5f, 0.5f));
    dim->setPosition(cell->getPosition());
    addChild(dim);
}

void CSignLayer::addCheck(const ve::Node* cell) {
    ve::Sprite* check = ve::Sprite::createWithSpriteFrameName(kCheckFrame);
    check->setName(kCheckName);
    check->setPosition(cell->getPositionX(), cell->getPositionY() + kCheckLift);
    addChild(check);
}

std::vector<ve::Sprite*> CSignLayer::getCells() const {
    std::vector<ve::Sprite*> cells;
    // The cells share the child list with labels, dims, checks and the rest of the card, so they
    // are picked out by name, in the order of the child list.
    for (ve::Node* n : getChildren())
        if (n->getName() == kCellName)
            if (auto* s = dynamic_cast<ve::Sprite*>(n)) cells.push_back(s);
    return cells;
}

void CSignLayer::onEnter() {
    ve::Layer::onEnter();
    // Mode, priority and swallowing are set before touch is enabled, so no touch is handled under
    // the defaults.
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
}

void CSignLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

// Claims a touch anywhere on the screen, also outside the card, so that with swallowing on the map
// behind does not react.
bool CSignLayer::onTouchBegan(ve::Touch*) { return !modalAbove(); }

void CSignLayer::onTouchMoved(ve::Touch*) {}

// Only the point where the finger lifts counts, so sliding off a cell before release signs
// nothing. The sign flag is read live: once a reply has set it, further taps on the cell send no
// request.
void CSignLayer::onTouchEnded(ve::Touch* touch) {
    const ve::Vec2 p = touch->getLocation();
    if (m_pCurCell && CommonFunction::checkBounding(m_pCurCell, p) && !CDataManager::getInstance()->getSignInfo()->bSignToday)
        onRequestSign();
    // Closing comes last because removal can release the layer.
    ve::Node* close = getChildByTag(kCloseTag);
    if (close && CommonFunction::checkBounding(close, p)) removeFromParent();
}

void CSignLayer::onRequestSign() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_SIGN, CMessageCatalogue::buildUserRequest(MSG_SIGN, user), this,
                                                      &CSignLayer::onRequestSignCallback);
}

// Brings the client's own figures in line with what the server granted; nothing is sent. An item
// reward raises only bag entries with the same MallId and adds no new entry.
void CSignLayer::grantReward(const stSignData& day) {
    stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    switch (day.RewardType) {
        case 1: CommonFunction::changeGold(day.RewardHowMach); break;
        case 2: user->DiamondsValue += day.RewardHowMach; break;
        case 3:
            // A bag not read yet is read whole when the bag tab opens.
            for (stBagCellData& item : *CDataManager::getInstance()->getBagData())
                if (item.MallId == day.MallId) item.PropCount += day.RewardHowMach;
            break;
        case 4: user->PerVitaltNumber += day.RewardHowMach; break;
        // An unknown type changes no figure, and the day still counts as signed.
        default: ve::log("CSignLayer: unknown reward type %d", day.RewardType); break;
    }
}

void CSignLayer::onRequestSignCallback() {
    CDataManager* data = CDataManager::getInstance();
    stSignInfo* info = data->getSignInfo();
    // The list is read live and may be empty, in which case nothing is granted but the day is
    // still marked. With 30 days, SignNumber 3 grants index 3 and SignNumber 30 or more grants
    // index 29. A negative count is raised to 0 before the cast, which would otherwise turn it
    // into a huge index and pick the last day.
    const std::vector<stSignData>& days = *data->getSignData();
    // The server grants the reward of day min(signed so far, last day).
    if (!days.empty())
        grantReward(days[std::min(static_cast<size_t>(std::max(info->SignNumber, 0)), days.size() - 1)]);
    // The state moves on only after the grant, which picks its day by the old count.
    info->bSignToday = true;
    info->SignNumber += 1;
    // Called once the shared state is up to date, so the listener can read the new values; it may
    // be unset.
    if (m_Signed) m_Signed();
    if (!m_pCurCell) return;
    if (ve::Node* glow = getChildByName(kGlowName)) glow->removeFromParent();
    ve::Sprite* check = ve::Sprite::createWithSpriteFrameName(kCheckFrame);
    check->setName(kCheckName);
    const ve::Size cell = m_pCurCell->getContentSize();
    // This check is a child of the cell, so its position is measured from the cell's lower left
    // corner, unlike in addCheck, where it is a child of the card.
    check->setPosition(cell.width * 0.5f, cell.height * 0.5f + kCheckLift);
    m_pCurCell->addChild(check);
}
