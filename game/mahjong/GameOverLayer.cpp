#include "mahjong/GameOverLayer.h"

#include <string>

#include "app/CSceneManager.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/Controller.h"
#include "mahjong/MatchLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "net/enGameConfigId.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

GameOverLayer* GameOverLayer::create() { return ve::createAutoreleased<GameOverLayer>(); }

bool GameOverLayer::init() {
    if (!ve::LayerColor::initWithColor(ve::Color4B(0, 0, 0, 120))) return false;
    setName("GameOverLayer");  // found by QA scripts
    CDataManager* data = CDataManager::getInstance();
    // Taken once at creation, so a later change to the match statics or the current bet does not
    // alter what is sent, shown or retried.
    m_anchorId = MatchLayer::curpage_index;
    m_result = MatchLayer::matchResult;
    m_bet = *data->getCurHourseBet();
    m_winIntimacy = data->getGameConfigData()->get(CONFIG_WIN_INTIMACY);
    m_lossIntimacy = data->getGameConfigData()->get(CONFIG_LOSS_INTIMACY);
    return true;
}

void GameOverLayer::onEnter() {
    ve::LayerColor::onEnter();
    // Entering again (a scene switch back) must not settle the same match twice.
    if (m_requested) return;
    m_requested = true;
    onRequestGameOvercalc();
}

void GameOverLayer::onRequestGameOvercalc() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    Json::Value request = CMessageCatalogue::buildGameOverCalcRequest(user, m_bet, m_result,
                                                                      static_cast<unsigned>(m_anchorId));
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_GAME_OVER_CALC, request, this,
                                                      &GameOverLayer::onRequestGameOvercalcBack,
                                                      &GameOverLayer::onRequestGameOvercalcFailed);
}

void GameOverLayer::onRequestGameOvercalcFailed() {
    // A panel means the match is already settled, so a late failure must not offer another try.
    if (m_panel) return;
    // Without an interval this runs every frame, until offerWayOn unschedules itself.
    schedule(&GameOverLayer::offerWayOn);
}

// Waits for the channel's box (and a mask still timing out) to go, so only one
// modal box is ever up; the scene may have changed meanwhile (a kick-off).
void GameOverLayer::offerWayOn(float) {
    ve::Node* scene = CSceneManager::getInstance()->getRunningScene();
    if (!scene || !isRunning()) return;
    ve::Node* top = this;
    while (top->getParent()) top = top->getParent();
    if (top != scene) return;
    if (scene->getChildByTag(CHttpManager::kWaitMaskTag) || scene->getChildByTag(CHttpManager::kErrorBoxTag)) return;
    unschedule(&GameOverLayer::offerWayOn);
    if (m_wayOnBox) return;
    CMessageBox* box = CMessageBox::create("", CommonFunction::getChineseStringByKey("jiesuanshibai"), this,
                                           &GameOverLayer::onRetryTouchCallback, &GameOverLayer::onBackTouchCallback, 1);
    if (!box) return;
    box->setButtonTitles(CommonFunction::getChineseStringByKey("zaicijiesuan"),
                         CommonFunction::getChineseStringByKey("fanhuituku"));
    m_wayOnBox = box;
    addChild(box, kWayOnBoxZOrder);
}

// The server settles a match once and answers a repeat of the same settlement
// as it did the first time, so a retry after a lost answer cannot double.
void GameOverLayer::onRetryTouchCallback() {
    // Cleared first; otherwise offerWayOn would see a box still up and a failed retry would leave
    // the player without a choice.
    m_wayOnBox = nullptr;
    onRequestGameOvercalc();
}

// Back to the gallery, with the user record read again: the server may have
// settled although its answer was lost.
void GameOverLayer::onBackTouchCallback() {
    // The request below reports failure to the same handler as the settlement, so the pointer must
    // be empty for the choice to come back.
    m_wayOnBox = nullptr;
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    // With the mask: a failure must show its box, and nothing may be pressed meanwhile.
    CHttpManager::getInstance()->sendHttpRequest(
        MSG_USER_INFO, CMessageCatalogue::buildUserRequest(MSG_USER_INFO, user), this,
        ve::Callback<>(this, &GameOverLayer::onRequestBackUserInfoBack),
        ve::Callback<>(this, &GameOverLayer::onRequestGameOvercalcFailed), true);
}

// Runs only when the user record has arrived, so the gallery opens with the server's figures.
void GameOverLayer::onRequestBackUserInfoBack() { CSceneManager::getInstance()->runPalyScene(); }

void GameOverLayer::onRequestGameOvercalcBack() {
    // Drops a repeated answer, so gold and intimacy change once for a match.
    if (m_panel) return;
    CDataManager* data = CDataManager::getInstance();
    // Only result 1 is a win; any other value takes the loss path.
    const bool won = m_result == 1;
    // Intimacy is added after a loss too, by its own configured amount; only the gold changes
    // sign.
    for (stPlayAnchorInfo& a : *data->getPlayAnchorListData())
        if (a.AnchorId == m_anchorId) a.IntimacyValue += won ? m_winIntimacy : m_lossIntimacy;
    // Widened to 64 bits before the minus, so a lost bet of 500 becomes -500 even if it is held in
    // an unsigned type.
    CommonFunction::changeGold(won ? static_cast<int64_t>(m_bet) : -static_cast<int64_t>(m_bet));
    if (Controller::sharedController()->getEffectSelected())
        ve::Audio::getInstance()->playEffect(won ? "sound/effect_win.ogg" : "sound/effect_fail.ogg");
    if (won)
        funwin();
    else
        funfailed();
}

ve::TouchGroup* GameOverLayer::loadPanel() {
    if (m_panel) m_panel->removeFromParent();
    m_panel = CUiHelper::loadUi("LayoutRes/VesmoraProject_44.ExportJson");
    addChild(m_panel);
    // The anchor's face on the card: her loser's face when the player won, her winner's when he lost.
    if (auto* face = m_panel->seekWidget<ve::ImageView>("Image_face")) {
        const std::string base = MatchLayer::portraitBaseFor(static_cast<unsigned>(m_anchorId));
        if (base.empty())
            face->setVisible(false);
        else
            face->loadTexture(base + (m_result == 1 ? "_4.png" : "_3.png"));
    }
    return m_panel;
}

void GameOverLayer::funwin() {
    ve::TouchGroup* g = loadPanel();
    // One main word and one second word: the loss word shares the main word's place.
    if (auto* w = g->seekWidgetByName("Image_2")) w->setVisible(false);
    CUiHelper::setLabel(g, "Label_9", "+" + std::to_string(m_winIntimacy));
    CUiHelper::setLabel(g, "Label_10", "+" + std::to_string(m_bet));
    if (auto* b = g->seekWidget<ve::Button>("Button_12")) {
        b->setTouchEnabled(true);
        b->addTouchEventListener(this, &GameOverLayer::onWinTouchCallback);
    }
}

// Reuses the win layout: one picture is hidden, two are exchanged and the button gets a new title.
// Widgets that are not found are skipped.
void GameOverLayer::funfailed() {
    ve::TouchGroup* g = loadPanel();
    if (auto* w = g->seekWidgetByName("Image_1")) w->setVisible(false);
    if (auto* w = g->seekWidget<ve::ImageView>("Image_2")) w->loadTexture("end/UI_shibai_1.png");
    if (auto* w = g->seekWidget<ve::ImageView>("Image_3")) w->loadTexture("end/UI_shibai_2.png");
    CUiHelper::setLabel(g, "Label_9", "+" + std::to_string(m_lossIntimacy));
    CUiHelper::setLabel(g, "Label_10", "-" + std::to_string(m_bet));
    if (auto* b = g->seekWidget<ve::Button>("Button_12")) {
        b->setTitleText(CommonFunction::getStringFromTable("Chinese.plist", "jieshouchengfa"));
        b->setTouchEnabled(true);
        b->addTouchEventListener(this, &GameOverLayer::onFaiTouchCallback);
    }
}

// Both panels end here, so winner and loser go on to the same scene for this anchor.
void GameOverLayer::goPunish() {
    ve::Audio::getInstance()->playEffect("effect_button.ogg");
    CSceneManager::getInstance()->runPunishScene(static_cast<unsigned>(m_anchorId));
}

// Acts on release only; the earlier events of the same touch would otherwise start the scene too
// soon.
void GameOverLayer::onWinTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type == ve::TouchEventType::Ended) goPunish();
}

void GameOverLayer::onFaiTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type == ve::TouchEventType::Ended) goPunish();
}
