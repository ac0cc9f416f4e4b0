/*
 * Builds the profile screen, where the player edits nickname and gender and switches music and
 * effects on or off. init() loads the layout, wires the buttons by name and fills the widgets from
 * the user record in CDataManager and from Settings. A switch takes effect and is stored at the
 * tap. Name and gender are instead held in this layer until the save button sends them, and the
 * shared record changes only in the request's callback. Leaving by the back button therefore drops
 * an unsaved name or gender but keeps the switches.
 */
#include "profile/CUserInfoLayer.h"

#include "anchor/CAnchorFormat.h"
#include "app/CSceneManager.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Settings.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextFieldTTF.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CInputBox.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {

constexpr const char* kSheet = "gameui.plist";

// The switch pictures ship both as frames and as loose files.
void loadPicture(ve::ImageView* image, const char* name) {
    // A layout without this picture widget is tolerated, so callers pass their lookup result
    // unchecked.
    if (!image) return;
    // The texture type has to match where the name lives, so the frame cache is asked at each
    // load.
    const bool frame = ve::SpriteFrameCache::getInstance()->hasSpriteFrame(name);
    image->loadTexture(name, frame ? ve::TextureType::Frame : ve::TextureType::File);
}

}  // namespace

ve::Scene* CUserInfoLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    // If the layer fails to build, the caller still gets a scene, only an empty one.
    if (CUserInfoLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CUserInfoLayer* CUserInfoLayer::create() { return ve::createAutoreleased<CUserInfoLayer>(); }

bool CUserInfoLayer::init() {
    if (!ve::Layer::init()) return false;
    setName("CUserInfoLayer");
    auto* cache = ve::SpriteFrameCache::getInstance();
    // The sheet must be in the cache before showGender() below, which loads its pictures by frame
    // name; the check avoids loading it twice.
    if (!cache->isSheetLoaded(kSheet)) cache->addSpriteFramesWithFile(kSheet);

    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi, 0, kUiTag);

    struct Wire {
        const char* name;
        void (CUserInfoLayer::*handler)(ve::Ref*, ve::TouchEventType);
    };
    for (const Wire& w : {Wire{"Button_27", &CUserInfoLayer::onBackTouchCallback},
                          Wire{"Button_26", &CUserInfoLayer::onSaveTouchCallback},
                          Wire{"Button_16", &CUserInfoLayer::onBoyTouchCallback},
                          Wire{"Button_16_0", &CUserInfoLayer::onGirlTouchCallback},
                          Wire{"Button_18", &CUserInfoLayer::onMusicTouchCallback},
                          Wire{"Button_21", &CUserInfoLayer::onEffectTouchCallback}}) {
        // A button missing from the layout is skipped and the others still work.
        if (auto* button = m_pUi->seekWidget<ve::Button>(w.name)) {
            button->setEnabled(true);
            button->setTouchEnabled(true);
            button->addTouchEventListener(this, w.handler);
        }
    }

    // A copy, used only to fill the widgets; saving reads the shared record afresh.
    const stUserInfoData user = *CDataManager::getInstance()->getUserInfoData();
    m_pHead = m_pUi->seekWidget<ve::ImageView>("Image_10");
    // Starting from the stored gender lets a save that changes only the name send the gender as it
    // was.
    m_nGender = user.Gender;
    showGender(m_nGender);

    // The label's own text is the pattern into which the game id is filled, so the wording stays
    // in the layout file.
    if (auto* id = m_pUi->seekWidget<ve::LabelWidget>("Label_9"))
        id->setText(CAnchorFormat::fillInts(id->getStringValue(), user.GameID));

    if (CInputBox* box = CInputBox::create("", ve::Size(240, 40), kNicknameBytes, INPUT_MODE_ANY)) {
        if (ve::TextFieldTTF* field = box->getTextField()) {
            field->setFontSize(22);
            field->setString(user.NickName);
        }
        if (ve::Widget* frame = m_pUi->seekWidgetByName("Image_5")) {
            const ve::Size s = frame->getContentSize();
            ve::Node* parent = frame->getParent();
            const ve::Vec2 p = frame->getPosition();
            // Half a width left of the frame's position and 3/8 of its height below it: a 240 x 40
            // frame at (300, 200) gives (180, 185).
            const ve::Vec2 at(p.x - s.width / 2, p.y - 0.375f * s.height);
            // The box becomes a child of this layer, not of the frame's parent, hence the
            // conversion out of the parent's coordinates.
            box->setPosition(parent ? parent->convertToWorldSpace(at) : at);
        }
        addChild(box, 0, kInputBoxTag);
    }

    m_pMusicBtn = m_pUi->seekWidget<ve::Button>("Button_18");
    m_pMusicImg = m_pUi->seekWidget<ve::ImageView>("Image_16");
    m_pEffectBtn = m_pUi->seekWidget<ve::Button>("Button_21");
    m_pEffectImg = m_pUi->seekWidget<ve::ImageView>("Image_20");
    auto* settings = ve::Settings::getInstance();
    // A key never written counts as on. toggle() reads with the same default, so the first tap on
    // a fresh install turns the switch off.
    showSwitch(m_pMusicBtn, m_pMusicImg, settings->getBool(kMusicKey, true), true);
    showSwitch(m_pEffectBtn, m_pEffectImg, settings->getBool(kEffectKey, true), true);
    ve::log("CUserInfoLayer: music %s, effects %s", settings->getBool(kMusicKey, true) ? "on" : "off",
            settings->getBool(kEffectKey, true) ? "on" : "off");
    return true;
}

void CUserInfoLayer::onEnter() { ve::Layer::onEnter(); }

void CUserInfoLayer::onExit() { ve::Layer::onExit(); }

// Finds the box by the tag given in init(); null if the box could not be created.
CInputBox* CUserInfoLayer::getInputBox() const { return dynamic_cast<CInputBox*>(getChildByTag(kInputBoxTag)); }

// Changes only the display. 0 shows the boy and any other value the girl, for the portrait and
// both buttons alike.
void CUserInfoLayer::showGender(int gender) {
    const char* face = gender != 0 ? kGirlFace : kBoyFace;
    if (m_pHead) m_pHead->loadTexture(face, ve::TextureType::Frame);
    // The chosen gender stands up in orange with a white title; the other sits in tan with ink.
    const struct {
        const char* name;
        bool chosen;
    } choices[] = {{"Button_16", gender == 0}, {"Button_16_0", gender != 0}};
    for (const auto& c : choices) {
        auto* button = m_pUi ? m_pUi->seekWidget<ve::Button>(c.name) : nullptr;
        if (!button) continue;
        button->loadTextureNormal(c.chosen ? kChoiceOn : kChoiceOff, ve::TextureType::Frame);
        button->setTitleColor(c.chosen ? ve::Color3B(255, 255, 255) : ve::Color3B(0x5a, 0x34, 0x18));
    }
}

// With move set, the button must still stand where the layout put it: the shift is relative, so a
// second call for an off switch would push it one travel further.
void CUserInfoLayer::showSwitch(ve::Button* button, ve::ImageView* picture, bool on, bool move) {
    loadPicture(picture, on ? kSwitchOn : kSwitchOff);
    if (!button || !move) return;
    // Built in the on place; off stands one travel to the left.
    if (!on) button->setPositionX(button->getPositionX() - m_fSwitchTravel);
}

// Flips the stored setting, which is the only record of the switch's state, then brings picture,
// button and volume into line with it.
void CUserInfoLayer::toggle(const char* key, ve::Button* button, ve::ImageView* picture, bool music) {
    auto* settings = ve::Settings::getInstance();
    const bool on = !settings->getBool(key, true);
    loadPicture(picture, on ? kSwitchOn : kSwitchOff);
    // Relative to the present place: a button built at x stands at x - travel when off, and adding
    // the travel returns it to x.
    if (button) button->setPositionX(button->getPositionX() + (on ? m_fSwitchTravel : -m_fSwitchTravel));
    settings->setBool(key, on);
    settings->flush();
    auto* audio = ve::Audio::getInstance();
    // Only the volume changes, to full or to silence; nothing is started or stopped here.
    if (music)
        audio->setBackgroundMusicVolume(on ? 1.0f : 0.0f);
    else
        audio->setEffectsVolume(on ? 1.0f : 0.0f);
}

void CUserInfoLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    // The listener is told of every touch phase; acting on the end alone gives one action per tap.
    // The other handlers do the same.
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runMainScene();
}

void CUserInfoLayer::onSaveTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    onRequestChangeUserInfo();
}

void CUserInfoLayer::onBoyTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    m_nGender = 0;
    showGender(m_nGender);
}

void CUserInfoLayer::onGirlTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    m_nGender = 1;
    showGender(m_nGender);
}

void CUserInfoLayer::onMusicTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    toggle(kMusicKey, m_pMusicBtn, m_pMusicImg, true);
}

void CUserInfoLayer::onEffectTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    toggle(kEffectKey, m_pEffectBtn, m_pEffectImg, false);
}

void CUserInfoLayer::onRequestChangeUserInfo() {
    const stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    CInputBox* box = getInputBox();
    // Trimmed as the server trims, so the store keeps the name the server stored.
    m_strNickName = box ? CInputBox::TrimSpaces(box->GetContent()) : std::string();
    // A blank or all-space entry means keeping the present name, so a gender change can still be
    // saved.
    if (m_strNickName.empty()) m_strNickName = user->NickName;
    // Nothing changed: nothing is sent and nothing reported as saved.
    if (m_strNickName == user->NickName && m_nGender == user->Gender) return;
    // The name sits in a member because the callback takes no arguments and needs it after this
    // call has returned.
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_CHANGE_USER_INFO, CMessageCatalogue::buildChangeUserInfoRequest(user->UserID, m_strNickName, m_nGender),
        this, &CUserInfoLayer::onRequestChangeUserInfoCallback);
}

void CUserInfoLayer::onRequestChangeUserInfoCallback() {
    addChild(CMessageBox::create("", CommonFunction::getChineseStringByKey("changeuserinfosuc"), this, nullptr, nullptr,
                                 0));
    // The record is updated here, not when sending, so it keeps its old values until the callback
    // runs.
    stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    user->Gender = m_nGender;
    user->NickName = m_strNickName;
}
