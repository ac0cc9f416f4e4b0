/*
 * Fills a designer layout with one house's figures and closes on a tap. create passes the house
 * record to init, which combines it with the profit cycle and bet unit from CDataManager's game
 * config and writes the results into widgets found by name. The values are read once, so an open
 * dialog does not follow later changes. onTouchEnded runs the stored upgrade callback if the
 * button was hit, then removes the dialog.
 */
#include "house/CHourseInfoLayer.h"

#include <cstdio>
#include <string>

#include "anchor/CAnchorFormat.h"
#include "engine/core/Touch.h"
#include "engine/render/LabelBMFont.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widget.h"
#include "house/HourseArt.h"
#include "net/CDataManager.h"
#include "net/enGameConfigId.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {

std::string intText(const char* format, int v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The label's own designer text is the format; one that is not a plain integer format is left as it is.
void formatLabel(ve::Widget* root, const char* name, int v) {
    // Filling replaces the format with the finished text, so a label can be filled this way only
    // once per loaded layout.
    if (auto* l = root ? root->seekWidget<ve::LabelWidget>(name) : nullptr)
        l->setText(CAnchorFormat::fillInts(l->getStringValue(), v));
}

}  // namespace

CHourseInfoLayer* CHourseInfoLayer::create(const stHourseInfo& info, ve::Ref* target, const ve::Callback<>& upgrade) {
    auto* layer = new CHourseInfoLayer();
    if (!layer->init(info, target, upgrade)) {
        delete layer;
        return nullptr;
    }
    // Reached only after init succeeds, so a failed layer can be deleted directly above without
    // the autorelease pool still holding it.
    layer->autorelease();
    return layer;
}

int CHourseInfoLayer::perHour(int amount, int intervalSeconds) {
    // A server that sends no interval would divide by zero; show 0 instead.
    if (intervalSeconds == 0) return 0;
    // Both values become float before the division, or small amounts would be lost: 1 coin per 7
    // seconds gives 514 an hour, where integer division would give 0.
    return static_cast<int>(static_cast<float>(amount) / static_cast<float>(intervalSeconds) * 3600.0f);
}

bool CHourseInfoLayer::init(const stHourseInfo& info, ve::Ref* target, const ve::Callback<>& upgrade) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    // Used only as a null test before the upgrade; the call itself goes through m_upgrade.
    m_pTarget = target;
    m_upgrade = upgrade;

    m_pRoot = ve::LayoutReader::widgetFromFile(kLayoutFile);
    if (m_pRoot) addChild(m_pRoot);
    m_pUpgradeBtn = m_pRoot ? m_pRoot->seekWidgetByName("Button_15") : nullptr;

    // The designer's label only marks the place: it is hidden, and a bitmap-font label with the
    // level number is put at its position, 5 higher and one step above it in z order.
    if (ve::Widget* marker = m_pRoot ? m_pRoot->seekWidgetByName("Label_3") : nullptr) {
        marker->setVisible(false);
        ve::LabelBMFont* level = ve::LabelBMFont::create(intText("%d", info.RoomLevelNumber), "Number.fnt");
        level->setScale(0.8f);
        level->setAnchorPoint(ve::Vec2(0, 0.5f));
        level->setPosition(marker->getPositionX(), marker->getPositionY() + 5);
        // Placed beside the marker so the marker's coordinates hold.
        if (marker->getParent()) marker->getParent()->addChild(level, marker->getLocalZOrder() + 1);
    }
    if (auto* image = m_pRoot ? m_pRoot->seekWidget<ve::ImageView>("Image_14") : nullptr)
        image->loadTexture(HourseArt::hourseFrameName(info.RoomLevelNumber, info.RoomTypeNumber),
                           ve::TextureType::Frame);

    const stGameConfigData* config = CDataManager::getInstance()->getGameConfigData();
    // The profit cycle in seconds, shared by both per-hour figures below.
    const int interval = config->get(CONFIG_PROFIT_CYCLE);
    // The stake is the configured unit times the house's multiplier: a unit of 50 and a multiplier
    // of 4 show 200.
    CUiHelper::setLabel(m_pRoot, "Label_23",
                        intText("%d", config->get(CONFIG_BET_UNIT) * info.IndexMagnification));
    formatLabel(m_pRoot, "Label_4_2", perHour(info.LimitMoney, interval));
    formatLabel(m_pRoot, "Label_20", perHour(info.RoomProfit, interval));
    CUiHelper::setLabel(m_pRoot, "Label_18", CommonFunction::formateCoinValue(info.OperMoney));
    CUiHelper::setLabel(m_pRoot, "Label_4_1", intText("%d", info.IndexMagnification));

    setTouchEnabled(true);
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    return true;
}

void CHourseInfoLayer::onEnter() { ve::Layer::onEnter(); }

void CHourseInfoLayer::onExit() { ve::Layer::onExit(); }

// Claims every touch, wherever it lands; with swallowing on, touches do not pass on to layers of
// lower priority while the dialog is up.
bool CHourseInfoLayer::onTouchBegan(ve::Touch*) { return true; }

void CHourseInfoLayer::onTouchMoved(ve::Touch*) {}

void CHourseInfoLayer::onTouchEnded(ve::Touch* touch) {
    // Holds a reference until the function returns, because the upgrade callback may itself remove
    // this dialog and the code after it still uses the object.
    ve::RefPtr<CHourseInfoLayer> keep(this);
    CommonFunction::playBttonMusic();
    // The release point is tested, so a touch that slides onto the button counts as well. The
    // upgrade runs before the dialog is removed.
    if (CommonFunction::checkBounding(m_pUpgradeBtn, touch->getLocation()) && m_pTarget && m_upgrade)
        m_upgrade();
    removeFromParent();
}
