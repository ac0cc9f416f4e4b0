/*
 * Shows the stake before a match and holds the match back until its power is paid. Start compares
 * the player's score with the house bet, then asks the server to take the power; the answer passes
 * the multiplier to the parent MatchLayer, starts the game and removes the dialog. The dialog must
 * therefore be a direct child of that match. The bet and the bet unit are not kept here but read
 * from CDataManager whenever they are needed.
 */
#include "anchor/SetMultiplerLayer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "anchor/CAnchorFormat.h"
#include "app/CSceneManager.h"
#include "engine/platform/Audio.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/MatchLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "net/enGameConfigId.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

// With the format "Stake: %d" and a bet of 500 the label reads "Stake: 500".
std::string SetMultiplerLayer::stakeText(const std::string& format, int bet) {
    return CAnchorFormat::fillInts(format, bet);
}

SetMultiplerLayer* SetMultiplerLayer::create(unsigned anchorNumber) {
    return ve::createAutoreleased<SetMultiplerLayer>(anchorNumber);
}

bool SetMultiplerLayer::init(unsigned anchorNumber) {
    if (!ve::LayerColor::init()) return false;
    m_anchorNumber = anchorNumber;
    m_ui = CUiHelper::loadUi("LayoutRes/VesmoraProject_27.ExportJson");
    addChild(m_ui);

    if (auto* back = m_ui->seekWidget<ve::Button>("Button_2")) {
        back->setTouchEnabled(true);
        back->addTouchEventListener(this, &SetMultiplerLayer::onBackTouchCallback);
    }
    if (auto* start = m_ui->seekWidget<ve::Button>("Button_7")) {
        start->setTouchEnabled(true);
        start->addTouchEventListener(this, &SetMultiplerLayer::onStartTouchCallback);
    }

    CDataManager* data = CDataManager::getInstance();
    const int bet = *data->getCurHourseBet();
    const int unit = data->getGameConfigData()->get(CONFIG_BET_UNIT);
    char text[32];
    // Integer division drops the rest: with a unit of 100, bets of 500 and 550 both show 5. A unit
    // of 0 shows 0.
    std::snprintf(text, sizeof text, "%d", multiplierOf(bet, unit));
    if (auto* l = m_ui->seekWidget<ve::LabelWidget>("Label_5")) l->setText(text);
    // The label's own text is the format, so it has to be read before it is overwritten. Once
    // filled in, it no longer holds the conversion.
    if (auto* l = m_ui->seekWidget<ve::LabelWidget>("Label_6"))
        l->setText(stakeText(l->getStringValue(), bet));
    if (auto* img = m_ui->seekWidget<ve::ImageView>("Image_8")) {
        std::snprintf(text, sizeof text, "UI_rw_%u_1.png", anchorNumber);
        img->loadTexture(text, ve::TextureType::File);
    }
    return true;
}

void SetMultiplerLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    ve::Audio::getInstance()->playEffect("effect_button.ogg");
    CSceneManager::getInstance()->runPalyScene();
}

void SetMultiplerLayer::onStartTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    ve::Audio::getInstance()->playEffect("effect_button.ogg");
    CDataManager* data = CDataManager::getInstance();
    // A score equal to the bet is enough: with a bet of 500, a score of 500 goes on to the request
    // and 499 brings up the box.
    if (data->getUserInfoData()->ScoreValue < static_cast<int64_t>(*data->getCurHourseBet())) {
        // The box gets no target and empty callbacks, so closing it runs nothing here, and the
        // dialog stays up for another press or for going back.
        CMessageBox* box = CMessageBox::create(CommonFunction::getChineseStringByKey("starttitle"),
                                               CommonFunction::getChineseStringByKey("startconf"), nullptr,
                                               ve::Callback<>(), ve::Callback<>(), 0);
        if (box) addChild(box, kMessageBoxZ);
        return;
    }
    onRequestSubPower();
}

// Nothing is taken from the local power count yet; that waits for the answer, so a request that
// fails leaves the count as it was.
void SetMultiplerLayer::onRequestSubPower() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_START_GAME_SUB_POWER, CMessageCatalogue::buildUserRequest(MSG_START_GAME_SUB_POWER, user), this,
        &SetMultiplerLayer::onRequestSubPowerCallback);
}

void SetMultiplerLayer::onRequestSubPowerCallback() {
    CDataManager* data = CDataManager::getInstance();
    data->getUserInfoData()->PerVitaltNumber -= data->getGameConfigData()->get(CONFIG_POWER_COST);
    // A second answer (start pressed twice) finds the dialog already gone: the match starts once.
    auto* match = dynamic_cast<MatchLayer*>(getParent());
    if (!match) return;
    // The clamp comes before the cast because a negative number would turn into a huge unsigned
    // one: a bet of -500 with a unit of 100 gives -5, which is passed on as 0.
    match->setMultiplier(static_cast<unsigned>(std::max(
        0, multiplierOf(*data->getCurHourseBet(), data->getGameConfigData()->get(CONFIG_BET_UNIT)))));
    match->enableMenu();
    match->gameStart();
    // Removal comes last, since it may destroy this dialog. The match is reached through the local
    // pointer taken while the dialog still had a parent.
    removeFromParent();
}
