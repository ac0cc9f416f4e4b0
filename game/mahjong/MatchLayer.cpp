/*
 * Runs one two-handed tile match as a chain of timers, animation callbacks and touches. The deal
 * ends in matchRun, which gives the computer its move; its discard arrives in npcPutCardFinished,
 * which offers a claim or draws a tile for the player. A tap then discards through playerPutCard,
 * whose move animation calls playerPutCardFinished and so matchRun again. Both hands keep their
 * exposed melds at the front of the vector, counted by m_playerMeld and m_npcMeld, and a player's
 * hand of 7 is waiting while one of 8 owes a discard. Endings on the player's side go through
 * showAnimation, which opens the settlement once per deal.
 */
#include "mahjong/MatchLayer.h"

#include <algorithm>

#include "anchor/SetMultiplerLayer.h"
#include "engine/core/CallFunc.h"
#include "engine/core/CallFuncN.h"
#include "engine/core/DelayTime.h"
#include "engine/core/Director.h"
#include "engine/core/FadeOut.h"
#include "engine/core/Log.h"
#include "engine/core/MoveBy.h"
#include "engine/core/MoveTo.h"
#include "engine/core/ScaleTo.h"
#include "engine/core/Sequence.h"
#include "engine/core/Spawn.h"
#include "engine/core/Touch.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Settings.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/CMajiangGuideLayer.h"
#include "mahjong/Card.h"
#include "mahjong/Controller.h"
#include "mahjong/GameOverLayer.h"
#include "mahjong/PlayerOperateLayer.h"
#include "net/CDataManager.h"
#include "ui/CTextFit.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

int MatchLayer::matchResult = 2;
int MatchLayer::curpage_index = 1;

namespace {

struct PortraitInfo {
    unsigned anchorId;
    int tag;
    const char* base;  // "rwN": base "rwN.png", then "_2", "_3", "_4"
};
// Ids without a row get no portrait: portraitFor returns null, m_portrait stays null and
// setExpression does nothing.
constexpr PortraitInfo kPortraits[] = {{1, 34, "rw1"}, {2, 35, "rw2"}, {5, 36, "rw5"}, {4, 37, "rw4"}};

const PortraitInfo* portraitFor(unsigned anchorId) {
    for (const auto& p : kPortraits)
        if (p.anchorId == anchorId) return &p;
    return nullptr;
}

// The edges count as inside, so two touching boxes share their border and the caller's search
// order decides which one gets it.
bool inRect(const ve::Vec2& p, float x, float y, float w, float h) {
    return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
}

}  // namespace

std::string MatchLayer::portraitBaseFor(unsigned anchorId) {
    const PortraitInfo* p = portraitFor(anchorId);
    return p ? p->base : "";
}

MatchLayer* MatchLayer::create(unsigned anchorId) { return ve::createAutoreleased<MatchLayer>(anchorId); }

bool MatchLayer::init(unsigned anchorId) {
    if (!ve::Layer::init()) return false;
    m_anchorId = anchorId;
    curpage_index = static_cast<int>(anchorId);

    // The anchor sits between the room and the table, so the table's rail passes in front of her.
    struct Backdrop {
        const char* file;
        int z;
    };
    for (const Backdrop& b : {Backdrop{"match_liangbian.png", kRoomZ}, Backdrop{"UI_zuomian.png", 0}}) {
        ve::Sprite* s = ve::Sprite::create(b.file);
        s->setAnchorPoint({0, 0});
        s->setPosition(0, 0);
        addChild(s, b.z);
    }

    m_ui = CUiHelper::loadUi("LayoutRes/VesmoraProject_45.ExportJson");
    addChild(m_ui);
    const stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    if (auto* head = m_ui->seekWidget<ve::Button>("Button_head"))
        head->loadTextureNormal(user->Gender != 0 ? "UI_ui_32.png" : "UI_ui_31.png", ve::TextureType::Frame);
    // Left-aligned under the avatar and cut before it reaches the portrait.
    if (auto* name = m_ui->seekWidget<ve::LabelWidget>("Label_name"))
        CTextFit::fit(name, user->NickName, kNameWidth, 0.8f);

    // The portrait hangs 248 above the centre of the visible area. Its z of -1 lies between the
    // room at -2 and the table at 0.
    if (const PortraitInfo* p = portraitFor(anchorId)) {
        m_portraitBase = p->base;
        m_portraitImage = m_portraitBase + ".png";
        m_portrait = ve::Sprite::create(m_portraitImage);
        ve::Director* d = ve::Director::getInstance();
        m_portrait->setPosition(d->getVisibleSize().width / 2 + d->getVisibleOrigin().x,
                                d->getVisibleSize().height / 2 + d->getVisibleOrigin().y + 248);
        addChild(m_portrait, kPortraitZ, p->tag);
    }

    m_playerMeld = m_npcMeld = 0;
    m_matchRunning = m_playerCanAct = m_playerCanPut = m_tileRaised = false;
    m_selectedIndex = -1;
    // The hand is played through the onTouches handlers, which receive a list of touches and look
    // at its first entry only.
    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);
    return true;
}

void MatchLayer::onEnter() {
    ve::Layer::onEnter();
    prepareGame();
}

void MatchLayer::prepareGame() {
    m_multiplier = 0;
    disableMenu();
    if (SetMultiplerLayer* entry = SetMultiplerLayer::create(m_anchorId)) addChild(entry, kEntryDialogZ);
}

// The guide is shown once per settings store: the first match waits for it to call gameGuideOver,
// later ones go there directly. Leftover tiles are cleared first in both cases.
void MatchLayer::gameStart() {
    clearDesktop();
    ve::Settings* settings = ve::Settings::getInstance();
    if (settings->getBool(kGuidedKey, false)) {
        gameGuideOver();
        return;
    }
    if (CMajiangGuideLayer* guide = CMajiangGuideLayer::create(this, &MatchLayer::gameGuideOver))
        addChild(guide, kGuideZ);
    settings->setBool(kGuidedKey, true);
    settings->flush();
}

// Resets the state of one deal before the timer starts. matchResult begins at 2, so a match that
// runs out of tiles settles as not won unless playerHu has set it to 1. Clearing m_ending lets
// showAnimation work again, and m_dealTicks must be 0 or distributeCards would skip part of the
// deal.
void MatchLayer::gameGuideOver() {
    m_matchRunning = m_playerCanAct = m_playerCanPut = false;
    m_huScore = 0;
    matchResult = 2;
    m_dealTicks = 0;
    m_ending = false;
    Controller::sharedController()->riffleCard();
    schedule(&MatchLayer::distributeCards, 0.5f);
}

// Melds live inside the hand vectors, so these four lists cover the tiles on the table. The claim
// lists hold positions in the player's hand and would point at nothing once it is empty.
void MatchLayer::clearDesktop() {
    for (auto* list : {&m_playerCards, &m_npcCards, &m_playerDiscards, &m_npcDiscards}) {
        for (Card* c : *list) c->removeFromParent();
        list->clear();
    }
    m_eatCards.clear();
    m_touchCards.clear();
    m_playerMeld = m_npcMeld = 0;
}

unsigned MatchLayer::nextTile() {
    return m_cardSource ? m_cardSource() : Controller::sharedController()->getCard();
}

// The slot is the hand's size before the tile is added, so the first tile lands in slot 0. A tile
// that cannot be created leaves the hand unchanged.
Card* MatchLayer::dealCard(bool toNpc) {
    Card* card = Card::create(nextTile());
    if (!card) return nullptr;
    std::vector<Card*>& hand = toNpc ? m_npcCards : m_playerCards;
    const unsigned k = static_cast<unsigned>(hand.size());
    card->setCardState(toNpc ? Card::kStateBack : Card::kStateLarge);
    card->setPosition(toNpc ? npcHandPos(k) : playerHandPos(k));
    addChild(card);
    hand.push_back(card);
    return card;
}

// Called every half second. Ticks 0 and 1 give three tiles to each side, tick 2 gives two to the
// computer and one to the player, which makes 8 and 7; the fourth call stops the timer, sorts and
// starts play. A source set with setCardSource is read in exactly this order, computer first, so a
// scripted deal must list its tiles that way.
void MatchLayer::distributeCards(float) {
    if (m_dealTicks < 2) {
        for (int i = 0; i < 3; ++i) dealCard(true);
        for (int i = 0; i < 3; ++i) dealCard(false);
        ++m_dealTicks;
        return;
    }
    if (m_dealTicks == 2) {
        dealCard(true);
        dealCard(true);
        dealCard(false);
        ++m_dealTicks;
        return;
    }
    unschedule(&MatchLayer::distributeCards);
    Controller* ctl = Controller::sharedController();
    ctl->bubbleSort(m_npcCards, m_npcMeld);
    ctl->bubbleSort(m_playerCards, m_playerMeld);
    rearrangeCards(m_npcCards, m_npcMeld);
    rearrangeCards(m_playerCards, m_playerMeld);
    m_matchRunning = true;
    matchRun();
}

void MatchLayer::matchRun() {
    if (!m_matchRunning) {
        ve::log("the match will be over!");
        return;
    }
    npcAIOperate();
}

// Lays out the tiles from start on, where start is the meld count, so exposed melds stay put. The
// state of the first loose tile tells whose row it is: large means the player's, back means the
// computer's, and other states are left where they are.
void MatchLayer::rearrangeCards(std::vector<Card*>& hand, unsigned start) {
    if (start >= hand.size()) return;
    const unsigned state = hand[start]->getCardState();
    if (state != Card::kStateLarge && state != Card::kStateBack) return;
    for (unsigned k = start; k < hand.size(); ++k)
        hand[k]->setPosition(state == Card::kStateLarge ? playerHandPos(k) : npcHandPos(k));
}

// Melds are counted within the hands, and a claim by the player only moves a tile from a discard
// list to a hand, so the sum grows with draws alone. It is 15 after the deal, which leaves room
// for 36 more before the limit of 51.
unsigned MatchLayer::tilesInPlay() const {
    return static_cast<unsigned>(m_playerCards.size() + m_npcCards.size() + m_playerDiscards.size() +
                                 m_npcDiscards.size());
}

void MatchLayer::playMatchEffect(const std::string& file) {
    if (Controller::sharedController()->getEffectSelected()) ve::Audio::getInstance()->playEffect(file);
}

// The enum value picks the suffix, so kPlayerWins on base "rw5" shows "rw5_4.png". The texture
// rectangle is reset as well, because the new image may differ in size from the last one.
void MatchLayer::setExpression(Expression e) {
    if (!m_portrait) return;
    static const char* const kSuffix[] = {".png", "_2.png", "_3.png", "_4.png"};
    m_portraitImage = m_portraitBase + kSuffix[e];
    if (ve::Texture* t = ve::TextureCache::getInstance()->addImage(m_portraitImage)) {
        m_portrait->setTexture(t);
        m_portrait->setTextureRect(ve::Rect(0, 0, t->getContentSize().width, t->getContentSize().height));
    }
}

void MatchLayer::showOperateLayer(bool eat, bool touch, bool hu, unsigned tileIndex) {
    PlayerOperateLayer* dialog = PlayerOperateLayer::create(eat, touch, hu);
    if (!dialog) return;
    dialog->setCardData(tileIndex);
    // The fan count sits in bits 8 to 15 of the score: 0x0300 gives 3. m_huScore must therefore be
    // set before this call whenever hu is true.
    if (hu) dialog->setHuData((m_huScore >> 8) & 0xff, static_cast<int>(m_multiplier));
    dialog->setDelegate(this);
    disableMenu();
    addChild(dialog, kOperateZ);
    m_operateLayer = dialog;
}

// --- the player's side

void MatchLayer::npcPutCardFinished() {
    m_playerCanAct = true;
    rearrangeCards(m_npcCards, m_npcMeld);
    if (m_npcDiscards.empty()) return;
    Card* d = m_npcDiscards.back();
    Controller* ctl = Controller::sharedController();
    const bool eat = ctl->checkCanEat(m_playerCards, m_playerMeld, d->getIndex(), m_eatCards);
    const bool touch = ctl->checkCanTouch(m_playerCards, m_playerMeld, d->getIndex(), m_touchCards);
    const bool hu = ctl->checkCanHu(m_playerCards, m_playerMeld, d);
    if (hu) {
        // The win is scored on a copy with the discard added, which brings 7 tiles to 8. Sorting
        // the copy leaves the real hand, and the stored claim positions, as they were.
        std::vector<Card*> all = m_playerCards;
        all.push_back(d);
        ctl->bubbleSort(all, 0);
        m_huScore = static_cast<int>(ctl->calcScore(all));
    }
    if (eat || touch || hu) {
        showOperateLayer(eat, touch, hu, d->getIndex());
        return;
    }
    if (m_playerCards.size() == 7) playerGetCard();
}

// Draws the player's eighth tile, or ends the match when play has stopped, the limit is reached or
// the source gives 0. These endings leave matchResult at 2.
void MatchLayer::playerGetCard() {
    if (!m_matchRunning) {
        ve::log("there is no card for get to player, either!");
        showAnimation();
        return;
    }
    if (tilesInPlay() >= kTilesInPlayLimit) {
        m_matchRunning = false;
        ve::log("there is no card for get to player!");
        showAnimation();
        return;
    }
    const unsigned n = nextTile();
    Card* card = n ? Card::create(n) : nullptr;
    if (!card) {
        m_matchRunning = false;
        ve::log("there is no card for get to player!");
        // Without a settlement the match would hang here.
        showAnimation();
        return;
    }
    card->setCardState(Card::kStateLarge);
    // The new tile stands apart until the discard: the seventh tile is at x 442, the next slot
    // would be 502, and this is 577.
    card->setPosition(kDrawnX, 175);
    addChild(card);
    m_playerCards.push_back(card);
    m_playerCanPut = true;

    Controller* ctl = Controller::sharedController();
    // Only the copy is sorted for the win test, so the drawn tile stays last in the hand and apart
    // on screen. m_playerCanPut is already true, which lets a player who passes on the win go on
    // to discard.
    std::vector<Card*> copy = m_playerCards;
    ctl->bubbleSort(copy, m_playerMeld);
    if (ctl->checkIsHu(copy, m_playerMeld)) {
        ctl->bubbleSort(copy, 0);
        m_huScore = static_cast<int>(ctl->calcScore(copy));
        showOperateLayer(false, false, true, card->getIndex());
    }
}

void MatchLayer::operateCallback(PlayerOperateLayer* layer) {
    enableMenu();
    // The choice is read before the dialog is removed, since removal may destroy it. A null layer
    // counts as a pass.
    const int choice = layer ? layer->getChoice() : PlayerOperateLayer::kPass;
    if (layer) layer->removeFromParent();
    if (layer == m_operateLayer) m_operateLayer = nullptr;
    switch (choice) {
        case PlayerOperateLayer::kTouch:
            playerTouch();
            m_playerCanPut = true;
            break;
        case PlayerOperateLayer::kEat:
            if (m_eatCards.size() >= 2) playerEat(m_eatCards[0], m_eatCards[1]);
            m_playerCanPut = true;
            break;
        case PlayerOperateLayer::kHu:
            playerHu();
            break;
        default:
            // A pass with 7 tiles refuses a claim, so the player draws instead. With 8 it refuses
            // a self-drawn win, and nothing more is needed because the discard is already allowed.
            if (m_playerCards.size() == 7)
                playerGetCard();
            else
                ve::log("this case has been called!");
            break;
    }
}

// Moves two hand tiles and a claimed one to the end of the melds. The caller must already have
// taken the claimed tile off the discards. With 7 tiles, a meld count of 3 and positions 3 and 5,
// erasing leaves 5 tiles, inserting at 3 makes 8, the count becomes 6, and the two loose tiles are
// laid out from slot 6.
void MatchLayer::placePlayerMeld(Card* a, Card* b, Card* c, unsigned p1, unsigned p2) {
    Card* meld[3] = {a, b, c};
    for (unsigned i = 0; i < 3; ++i) {
        meld[i]->setCardState(Card::kStateSmall);
        meld[i]->setPosition(playerMeldPos(m_playerMeld + i));
        meld[i]->setLocalZOrder(0);
    }
    // The higher position goes first; erasing the lower one first would shift the other tile down
    // by one.
    m_playerCards.erase(m_playerCards.begin() + std::max(p1, p2));
    m_playerCards.erase(m_playerCards.begin() + std::min(p1, p2));
    m_playerCards.insert(m_playerCards.begin() + m_playerMeld, meld, meld + 3);
    m_playerMeld += 3;
    rearrangeCards(m_playerCards, m_playerMeld);
}

void MatchLayer::playerTouch() {
    if (m_touchCards.size() != 2 || m_npcDiscards.empty()) return;
    const unsigned p1 = m_touchCards[0], p2 = m_touchCards[1];
    if (p1 >= m_playerCards.size() || p2 >= m_playerCards.size()) return;
    Card* d = m_npcDiscards.back();
    m_npcDiscards.pop_back();
    placePlayerMeld(d, m_playerCards[p1], m_playerCards[p2], p1, p2);
}

// Orders the three tiles by index so the run reads upwards. It relies on p1 naming the lower tile:
// with 3 and 4 in hand, a 5 goes last and a 2 first, while with 3 and 5 a 4 goes in the middle. A
// discard equal to either tile is refused before the discard list is touched.
void MatchLayer::playerEat(unsigned p1, unsigned p2) {
    if (m_npcDiscards.empty() || p1 >= m_playerCards.size() || p2 >= m_playerCards.size()) return;
    Card* d = m_npcDiscards.back();
    Card* a = m_playerCards[p1];
    Card* b = m_playerCards[p2];
    const unsigned t = d->getIndex();
    Card *x, *y, *z;
    if (b->getIndex() < t) {
        x = a, y = b, z = d;
    } else if (a->getIndex() < t && t < b->getIndex()) {
        x = a, y = d, z = b;
    } else if (t < a->getIndex()) {
        x = d, y = a, z = b;
    } else {
        return;  // not a chow with these two
    }
    m_npcDiscards.pop_back();
    placePlayerMeld(x, y, z, p1, p2);
}

void MatchLayer::playerPutCard(unsigned k) {
    if (m_playerCards.size() != 8) {
        ve::log("the number of player cards is less than 8");
        return;
    }
    // Positions below the meld count are exposed tiles and cannot be discarded.
    if (k < m_playerMeld || k >= m_playerCards.size()) return;
    Card* card = m_playerCards[k];
    m_playerCards.erase(m_playerCards.begin() + k);
    const unsigned c = static_cast<unsigned>(m_playerDiscards.size());
    // Discards lie in rows of ten and the third row returns to the place of the first, so it needs
    // a higher z. Number 23 lands at x 222, y 326, right on top of number 3.
    card->setLocalZOrder(c >= 20 ? 2 : (c >= 10 ? 1 : 0));
    card->setCardState(Card::kStateSmall);
    m_playerDiscards.push_back(card);
    playMatchEffect("sound/effect_put.ogg");
    setExpression(kBase);
    // The turn passes on only when the 0.3 second move ends. Until then m_playerCanPut is still
    // true, and it is the hand size of 7 that stops a second discard.
    card->runAction(ve::Sequence::create(ve::MoveTo::create(0.3f, playerDiscardPos(c)),
                                         ve::CallFunc::create(this, &MatchLayer::playerPutCardFinished)));
}

void MatchLayer::playerPutCardFinished() {
    Controller::sharedController()->bubbleSort(m_playerCards, m_playerMeld);
    rearrangeCards(m_playerCards, m_playerMeld);
    m_playerCanAct = m_playerCanPut = false;
    matchRun();
}

// The result must be set before the settlement opens, because that is where it is read.
void MatchLayer::playerHu() {
    matchResult = 1;
    // The hand is finished: no more discards while the settlement is on its way.
    m_playerCanAct = m_playerCanPut = false;
    setExpression(kPlayerWins);
    showAnimation();
}

// Several paths can end the same deal; m_ending lets the first one through and ignores the rest,
// so one settlement opens after two seconds.
void MatchLayer::showAnimation() {
    if (m_ending) return;
    m_ending = true;
    runAction(ve::Sequence::create(ve::DelayTime::create(2.0f), ve::CallFunc::create(this, &MatchLayer::gameOver)));
}

void MatchLayer::gameOver() {
    if (GameOverLayer* over = GameOverLayer::create()) addChild(over, kGameOverZ);
}

// --- touches on the hand

void MatchLayer::onTouchesBegan(const std::vector<ve::Touch*>& touches) {
    if (touches.empty()) return;
    // Cleared before the early return, so that a touch refused here cannot discard an earlier
    // selection when it ends.
    m_tileRaised = false;
    if (!m_playerCanAct || m_playerCards.size() != 8) return;
    m_selectedIndex = -1;
    const ve::Vec2 p = touches[0]->getLocation();
    for (unsigned k = 0; k < m_playerMeld && k < m_playerCards.size(); ++k) {
        const ve::Vec2 c = m_playerCards[k]->getPosition();
        // Tapping an exposed meld tile selects nothing and explains itself with a notice.
        if (inRect(p, c.x - 27, c.y - 39.5f, 54, 79) && m_playerCanPut) {
            showNotice(0);
            break;
        }
    }
    for (unsigned k = m_playerMeld; k < 8; ++k) {
        const ve::Vec2 c = m_playerCards[k]->getPosition();
        // Boxes are 60 wide, the same as the slot spacing, and are centred on each tile's real
        // position, so the drawn tile standing apart is found too. At x 112, the border of slots 0
        // and 1, the lower slot wins because the loop stops there.
        if (inRect(p, c.x - 30, c.y - 45.5f, 60, 91) && m_playerCanPut) {
            m_selectedIndex = static_cast<int>(k);
            m_tileRaised = true;
            m_touchPoint = p;
            break;
        }
    }
    if (m_selectedIndex >= 0 && m_tileRaised) m_playerCards[m_selectedIndex]->setPositionY(175 + 20);
}

void MatchLayer::onTouchesMoved(const std::vector<ve::Touch*>& touches) {
    if (touches.empty() || !m_tileRaised) return;
    if (m_selectedIndex < 0 || static_cast<size_t>(m_selectedIndex) >= m_playerCards.size()) return;
    Card* card = m_playerCards[m_selectedIndex];
    const ve::Vec2 p = touches[0]->getLocation();
    // The box is measured from the resting height of 175 and is 20 taller than the tile, so it
    // covers the raised tile too, from 129.5 to 240.5. Leaving it lowers the tile and cancels the
    // discard; sliding back does not raise it again.
    if (!inRect(p, card->getPositionX() - 30, 175 - 45.5f, 60, 111)) {
        card->setPositionY(175);
        m_tileRaised = false;
    }
}

void MatchLayer::onTouchesEnded(const std::vector<ve::Touch*>& touches) {
    if (touches.empty()) return;
    // The meld count is cast to int because comparing with an unsigned value would turn a
    // selection of -1 into a huge number and let it pass.
    if (m_selectedIndex >= static_cast<int>(m_playerMeld) && m_playerCanPut && m_tileRaised)
        playerPutCard(static_cast<unsigned>(m_selectedIndex));
}

// --- notices

void MatchLayer::showNotice(int kind) {
    if (kind != 0) return;
    const char* text = CommonFunction::getStringFromTable("game.plist", "matchNotice0");
    ve::Sprite* bg = ve::Sprite::create("300.32.png", ve::Rect(0, 0, 200, 32));
    ve::Label* label = ve::Label::create(text, CommonFunction::fontInFolder(), 28);
    label->setPosition(100, 16);
    bg->addChild(label);
    // Lets the label fade together with its background in the FadeOut below.
    bg->setCascadeOpacityEnabled(true);
    ve::Director* d = ve::Director::getInstance();
    bg->setPosition(d->getVisibleSize().width / 2 + d->getVisibleOrigin().x,
                    d->getVisibleOrigin().y + d->getVisibleSize().height - 600);
    bg->setScale(0.5f);
    // Removes a notice that is still up before the new one takes the same tag, so repeated taps do
    // not stack them.
    removeChildByTag(kNoticeTag);
    addChild(bg, 5, kNoticeTag);
    // Grows from half size in 0.2 seconds, holds for two, then fades for 0.2 while drifting down.
    // CallFuncN hands the background itself to actionFininshed, which removes it.
    bg->runAction(ve::Sequence::create(
        ve::Spawn::create(ve::ScaleTo::create(0.2f, 1.0f), ve::MoveBy::create(0.2f, ve::Vec2(0, -20))),
        ve::DelayTime::create(2.0f),
        ve::Spawn::create(ve::FadeOut::create(0.2f), ve::MoveBy::create(0.2f, ve::Vec2(0, -10))),
        ve::CallFuncN::create(this, &MatchLayer::actionFininshed)));
}

void MatchLayer::actionFininshed(ve::Node* node) {
    if (node) node->removeFromParent();
}
