#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "mahjong/PlayerOperateDelegate.h"

namespace ve {
class Label;
class Sprite;
class Touch;
class TouchGroup;
}  // namespace ve

class Card;
class PlayerOperateLayer;

// One match between the player (7 tiles, draws or claims to 8, discards) and
// the anchor, whom the computer plays (8 tiles, opens). Entry dialog, optional
// guide, the deal, the turns, and after two seconds the settlement dialog.
class MatchLayer : public ve::Layer, public PlayerOperateDelegate {
public:
    // 1 when the player has won, 2 otherwise; read by the settlement.
    static int matchResult;
    // Anchor of the match being played.
    static int curpage_index;

    static constexpr int kNoticeTag = 29;
    // Room for the nickname under the avatar, left of the anchor portrait.
    static constexpr float kNameWidth = 180;
    static constexpr int kEntryDialogZ = 3;
    static constexpr int kOperateZ = 3;
    static constexpr int kGameOverZ = 4;
    static constexpr int kGuideZ = 10086;
    static constexpr unsigned kTilesInPlayLimit = 51;
    static constexpr const char* kGuidedKey = "majiangguided";

    enum Expression { kBase = 0, kCanTouch = 1, kNpcWins = 2, kPlayerWins = 3 };

    static MatchLayer* create(unsigned anchorId);
    using ve::Layer::init;
    virtual bool init(unsigned anchorId);
    void operateCallback(PlayerOperateLayer* layer) override;

    void onEnter() override;

    void prepareGame();
    void gameStart();
    void gameGuideOver();
    void setMultiplier(unsigned multiplier) { m_multiplier = multiplier; }
    unsigned getMultiplier() const { return m_multiplier; }
    void enableMenu() {}
    void disableMenu() {}

    void clearDesktop();
    void distributeCards(float dt);
    void matchRun();
    void rearrangeCards(std::vector<Card*>& hand, unsigned start);
    void showNotice(int kind);
    void actionFininshed(ve::Node* node);

    // The player's side.
    void playerGetCard();
    void playerPutCard(unsigned k);
    void playerPutCardFinished();
    void playerTouch();
    void playerEat(unsigned p1, unsigned p2);
    void playerHu();

    // The computer's side.
    void npcAIOperate();
    void analyzeNpcCards();
    void npcAIput();
    bool npcGetCard();
    void npcPutCard(unsigned k);
    void npcPutCardFinished();
    void npcTouch();
    void npcEat();
    void npcHu();

    void showAnimation();
    void gameOver();

    void onTouchesBegan(const std::vector<ve::Touch*>& touches) override;
    void onTouchesMoved(const std::vector<ve::Touch*>& touches) override;
    void onTouchesEnded(const std::vector<ve::Touch*>& touches) override;

    // --- for tests and tools
    // Where tile numbers come from; unset: the shared Controller's wall.
    void setCardSource(std::function<unsigned()> source) { m_cardSource = std::move(source); }
    const std::vector<Card*>& getPlayerCards() const { return m_playerCards; }
    const std::vector<Card*>& getNpcCards() const { return m_npcCards; }
    const std::vector<Card*>& getPlayerDiscards() const { return m_playerDiscards; }
    const std::vector<Card*>& getNpcDiscards() const { return m_npcDiscards; }
    unsigned getPlayerMeldCount() const { return m_playerMeld; }
    unsigned getNpcMeldCount() const { return m_npcMeld; }
    bool isMatchRunning() const { return m_matchRunning; }
    bool canPlayerAct() const { return m_playerCanAct; }
    bool canPlayerPut() const { return m_playerCanPut; }
    int getSelectedIndex() const { return m_selectedIndex; }
    bool isTileRaised() const { return m_tileRaised; }
    int getHuScore() const { return m_huScore; }
    int getDealTicks() const { return m_dealTicks; }
    const int* getSetMarks() const { return m_setMarks; }
    const int* getRunMarks() const { return m_runMarks; }
    unsigned getHighCardCount() const { return m_highCount; }
    static constexpr int kRoomZ = -2;
    static constexpr int kPortraitZ = -1;
    // The portrait sprite (null for anchors without one) and the file it shows.
    ve::Sprite* getPortrait() const { return m_portrait; }
    const std::string& getPortraitImage() const { return m_portraitImage; }
    // "rwN" of the anchor's portrait family (base "rwN.png", expressions "_2" to "_4"), or "".
    static std::string portraitBaseFor(unsigned anchorId);
    // The announcement label while it is up.
    ve::Label* getAnnouncement() const { return m_announce; }
    PlayerOperateLayer* getOperateLayer() const { return m_operateLayer; }
    ve::TouchGroup* getTouchGroup() const { return m_ui; }

    // Layout points.
    static ve::Vec2 playerHandPos(unsigned k) { return {82.0f + 60.0f * k, 175.0f}; }
    static ve::Vec2 playerMeldPos(unsigned k) { return {68.0f + 54.0f * k, 175.0f}; }
    static ve::Vec2 npcHandPos(unsigned k) { return {500.0f - 54.0f * k, 555.0f}; }
    static ve::Vec2 npcMeldPos(unsigned k) { return {529.0f - 54.0f * k, 550.0f}; }
    static ve::Vec2 playerDiscardPos(unsigned c) {
        return {60.0f + (c % 10) * 54.0f, 326.0f - ((c / 10) % 2) * 66.0f};
    }
    static ve::Vec2 npcDiscardPos(unsigned c) {
        return {580.0f - (c % 10) * 54.0f, 410.0f + ((c / 10) % 2) * 66.0f};
    }
    static constexpr float kDrawnX = 577.0f;

private:
    unsigned nextTile();
    Card* dealCard(bool toNpc);
    unsigned tilesInPlay() const;
    void showOperateLayer(bool eat, bool touch, bool hu, unsigned tileIndex);
    void placePlayerMeld(Card* a, Card* b, Card* c, unsigned p1, unsigned p2);
    void placeNpcMeld(Card* a, Card* b, Card* c, unsigned p1, unsigned p2);
    void announce(const char* key, void (MatchLayer::*then)());
    void removeAnnouncement();
    void npcDraw();
    void setExpression(Expression e);
    void playMatchEffect(const std::string& file);

    std::vector<Card*> m_playerCards, m_npcCards;
    std::vector<Card*> m_playerDiscards, m_npcDiscards;
    std::vector<unsigned> m_eatCards, m_touchCards;
    unsigned m_playerMeld = 0, m_npcMeld = 0;
    bool m_matchRunning = false;
    bool m_playerCanAct = false;
    bool m_playerCanPut = false;
    int m_selectedIndex = -1;
    bool m_tileRaised = false;
    ve::Vec2 m_touchPoint;
    int m_huScore = 0;
    unsigned m_multiplier = 0;
    int m_dealTicks = 0;
    // Set when the end animation has started for this deal: one settlement per match.
    bool m_ending = false;

    int m_setMarks[8] = {};
    int m_runMarks[8] = {};
    unsigned m_highCount = 0;

    unsigned m_anchorId = 0;
    ve::Sprite* m_portrait = nullptr;
    std::string m_portraitBase;
    std::string m_portraitImage;
    ve::Label* m_announce = nullptr;
    PlayerOperateLayer* m_operateLayer = nullptr;
    ve::TouchGroup* m_ui = nullptr;
    std::function<unsigned()> m_cardSource;
};
