/*
 * Runs the profile screen from the stored user record to the server and back: a test fills the
 * store, opens the scene, types or presses, then checks the request sent and what the store holds
 * after the reply. Name and gender stay on the screen until a save succeeds, while the two sound
 * switches act at once and reach the settings file. Requests pile up in the transport during a
 * test, so checks use either an index taken before the press or a count by message tag.
 */
#include <string>

#include "../GameStage.h"
#include "app/CSceneManager.h"
#include "engine/platform/InputMethod.h"
#include "engine/render/TextFieldTTF.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "profile/CUserInfoLayer.h"
#include "ui/CInputBox.h"

namespace {

using namespace gametest;

constexpr int kUser = 1001;

class CUserInfoLayerTest : public GameStage {
protected:
    // The base set-up must run first, as the user record is written into the store it prepares.
    // Gender 0 is the starting choice that later tests rely on.
    void SetUp() override {
        GameStage::SetUp();
        stUserInfoData* user = store()->getUserInfoData();
        user->UserID = kUser;
        user->GameID = 7220021;
        user->NickName = "Mo";
        user->Gender = 0;
        user->PlaneImg = "fj2_1.png";
    }
    // Goes through the scene manager, then looks for the layer among the running scene's direct
    // children. It returns null when there is no scene or no such layer, so callers assert on the
    // result. Each call asks for the scene anew, which lets a loop open it once per case.
    CUserInfoLayer* open() {
        CSceneManager::getInstance()->runUserInfoScene();
        frames(1);
        ve::Scene* s = director()->getRunningScene();
        for (ve::Node* c : s ? s->getChildren() : std::vector<ve::Node*>{})
            if (auto* l = dynamic_cast<CUserInfoLayer*>(c)) return l;
        return nullptr;
    }
    template <class T>
    T* widget(CUserInfoLayer* l, const char* name) {
        T* w = l->getTouchGroup()->seekWidget<T>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A widget's position is relative to its parent, while a tap takes world coordinates, so the
    // parent converts the point first.
    void press(CUserInfoLayer* l, const char* name) {
        ve::Widget* w = widget<ve::Widget>(l, name);
        const ve::Vec2 p = w->getParent()->convertToWorldSpace(w->getPosition());
        tap(p.x, p.y);
    }
    std::string picture(CUserInfoLayer* l, const char* name) { return widget<ve::ImageView>(l, name)->getTextureName(); }
    // Counts the save requests of the whole test by comparing each tag with the message number as
    // text; requests of other kinds don't count.
    size_t saves() const {
        size_t n = 0;
        for (size_t k = 0; k < transport->requestCount(); ++k)
            n += transport->request(k).tag == std::to_string(MSG_CHANGE_USER_INFO);
        return n;
    }
    // Where both switch buttons stand in the layout file: the on place.
    static constexpr float kDesignedX = 465;
};

TEST_F(CUserInfoLayerTest, BuildsFromTheStoreAsTheProfileScene) {
    // Set before opening, because the picture checked below must come from the store and not from
    // a press.
    store()->getUserInfoData()->Gender = 1;
    CUserInfoLayer* l = open();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_RANK);
    EXPECT_EQ(l->getChildByTag(CUserInfoLayer::kUiTag), l->getTouchGroup());
    EXPECT_EQ(picture(l, "Image_10"), "UI_ui_32.png");
    EXPECT_EQ(widget<ve::LabelWidget>(l, "Label_9")->getStringValue(), "游戏ID：7220021");

    CInputBox* box = l->getInputBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetContent(), "Mo");
    EXPECT_EQ(box->getContentSize(), ve::Size(240, 40));
    EXPECT_EQ(box->getTextField()->getFontSize(), 22);
    ve::Widget* frame = widget<ve::Widget>(l, "Image_5");
    const ve::Size fs = frame->getContentSize();
    // The box starts half a frame width to the left of the frame's position and three eighths of
    // its height below. A 200 by 40 frame at (300, 500) would put it at (200, 485).
    EXPECT_EQ(box->getPosition(), frame->getPosition() - ve::Vec2(fs.width / 2, 0.375f * fs.height));
}

// The chosen gender looks chosen: its own picture and title colour, from the store at first and
// after every press.
TEST_F(CUserInfoLayerTest, TheChosenGenderLooksChosen) {
    store()->getUserInfoData()->Gender = 1;
    CUserInfoLayer* l = open();
    ASSERT_NE(l, nullptr);
    // Checks both buttons together, so two chosen or two unchosen pictures fail. For the title
    // colours it only asks that they differ, not which one is which.
    auto shows = [&](int gender) {
        SCOPED_TRACE(gender);
        auto* boy = widget<ve::Button>(l, "Button_16");
        auto* girl = widget<ve::Button>(l, "Button_16_0");
        EXPECT_EQ(boy->getTextureNormalName(), gender == 0 ? CUserInfoLayer::kChoiceOn : CUserInfoLayer::kChoiceOff);
        EXPECT_EQ(girl->getTextureNormalName(), gender != 0 ? CUserInfoLayer::kChoiceOn : CUserInfoLayer::kChoiceOff);
        EXPECT_NE(boy->getTitleColor(), girl->getTitleColor());
    };
    shows(1);
    press(l, "Button_16");
    shows(0);
    press(l, "Button_16_0");
    shows(1);
}

TEST_F(CUserInfoLayerTest, SwitchesStartFromTheSettingsAndToggleAtOnce) {
    struct Case {
        const char* key;
        const char* button;
        const char* image;
        bool music;
    };
    // Music and effects share the same steps and differ in key, widgets and the volume that is
    // read.
    for (const Case& c : {Case{"set_music", "Button_18", "Image_16", true}, Case{"set_effect", "Button_21", "Image_20", false}}) {
        SCOPED_TRACE(c.key);
        ve::Settings::getInstance()->setBool(c.key, false);
        ve::Settings::getInstance()->flush();
        CUserInfoLayer* l = open();
        ASSERT_NE(l, nullptr);
        ve::Button* b = widget<ve::Button>(l, c.button);
        EXPECT_EQ(b->getPositionX(), kDesignedX - 60) << "off stands 60 points left";
        EXPECT_EQ(picture(l, c.image), "UI_anniu_11_3.png");

        // A restart keeps what the file holds, not the memory.
        auto restart = [this] {
            ve::Settings::getInstance()->setFilePath("");
            ve::Settings::getInstance()->setFilePath((writable / "settings.plist").string());
        };
        press(l, c.button);
        EXPECT_EQ(b->getPositionX(), kDesignedX);
        EXPECT_EQ(picture(l, c.image), "UI_anniu_11_2.png");
        restart();
        // The fallback is the opposite of the expected value, here and after the second press, so
        // a key missing from the file fails the check instead of passing by default.
        EXPECT_TRUE(ve::Settings::getInstance()->getBool(c.key, false));
        auto* audio = ve::Audio::getInstance();
        EXPECT_EQ(c.music ? audio->getBackgroundMusicVolume() : audio->getEffectsVolume(), 1.0f);

        press(l, c.button);
        EXPECT_EQ(b->getPositionX(), kDesignedX - 60);
        EXPECT_EQ(picture(l, c.image), "UI_anniu_11_3.png");
        EXPECT_EQ(c.music ? audio->getBackgroundMusicVolume() : audio->getEffectsVolume(), 0.0f);
        restart();
        EXPECT_FALSE(ve::Settings::getInstance()->getBool(c.key, true));
        // Turns the setting back on in memory and in the file, so the effects case doesn't run
        // with the music still off.
        ve::Settings::getInstance()->setBool(c.key, true);
        ve::Settings::getInstance()->flush();
    }
}

// The name is sent trimmed as the server stores it, so the store keeps the stored name; a save that
// changes neither name nor gender sends nothing and reports nothing.
TEST_F(CUserInfoLayerTest, SavingSendsTheFieldOrTheCurrentNickname) {
    struct Case {
        std::string typed;
        const char* genderButton;  // null: the gender is left as it is
        int gender;                // the gender saved
        const char* sent;          // null: nothing sent
        const char* face = nullptr;
    };
    // An empty or blank field stands for the current name "Mo": with a gender press that name is
    // sent, without one nothing has changed and no request goes out. The fourth row shows that the
    // leading bytes E3 80 80 are trimmed just like a plain space.
    const Case cases[] = {
        {"", "Button_16_0", 1, "Mo", "UI_ui_32.png"},
        {"小明", "Button_16", 0, "小明", "UI_ui_31.png"},
        {" 小明 ", nullptr, 0, "小明"},
        {"\xE3\x80\x80Mo ", "Button_16_0", 1, "Mo", "UI_ui_32.png"},
        {"  ", "Button_16_0", 1, "Mo", "UI_ui_32.png"},
        {"Mo", nullptr, 0, nullptr},
        {" Mo ", nullptr, 0, nullptr},
        {"", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        store()->getUserInfoData()->NickName = "Mo";
        // Starts from the other gender when a button will be pressed, so the press is a real
        // change: a row that saves 1 begins at 0. The name and gender are set again for each row
        // because a successful save in an earlier row has altered the store.
        store()->getUserInfoData()->Gender = c.genderButton ? 1 - c.gender : c.gender;
        CUserInfoLayer* l = open();
        ASSERT_NE(l, nullptr);
        l->getInputBox()->getTextField()->setString(c.typed);
        if (c.genderButton) {
            press(l, c.genderButton);
            EXPECT_EQ(picture(l, "Image_10"), c.face);
            EXPECT_EQ(store()->getUserInfoData()->Gender, 1 - c.gender) << "local until saved";
        }
        // Requests of earlier rows are still in the transport, so this count is also the index of
        // the next request, used below to read and answer it.
        const size_t before = transport->requestCount();
        press(l, "Button_26");
        frames(1);
        if (!c.sent) {
            EXPECT_EQ(transport->requestCount(), before);
            EXPECT_EQ(l->getChildByName(CMessageBox::kNodeName), nullptr) << "nothing was saved";
            continue;
        }
        ASSERT_EQ(transport->requestCount(), before + 1);
        const Json::Value v = sent(before);
        EXPECT_EQ(v["key"], "KRV_00001124");
        EXPECT_EQ(v["value"]["Krvos"], std::to_string(kUser));
        EXPECT_EQ(v["value"]["NKNM"], c.sent);
        EXPECT_EQ(v["value"]["GDER"], c.gender);
        transport->answer(before, Answer::ok(ok()));
        // The reply needs frames to be handled before the store and the message box can show its
        // effect.
        frames(2);
        EXPECT_EQ(store()->getUserInfoData()->NickName, c.sent);
        EXPECT_EQ(store()->getUserInfoData()->Gender, c.gender);
        auto* done = dynamic_cast<CMessageBox*>(l->getChildByName(CMessageBox::kNodeName));
        ASSERT_NE(done, nullptr);
        ve::TouchGroup* ui = done->getTouchGroup();
        EXPECT_EQ(ui->seekWidget<ve::LabelWidget>("Label_con")->getStringValue(),
                  CommonFunction::getChineseStringByKey("changeuserinfosuc"));
        EXPECT_TRUE(ui->seekWidgetByName("Image_que")->isVisible());
        EXPECT_FALSE(ui->seekWidgetByName("Image_fou")->isVisible()) << "one button";
        done->removeFromParent();
    }
}

// A 36-letter paste once left the field empty, and saving then reported the old name as saved.
TEST_F(CUserInfoLayerTest, ALongPasteKeepsWhatFitsAndSavesIt) {
    CUserInfoLayer* l = open();
    ASSERT_NE(l, nullptr);
    CInputBox* box = l->getInputBox();
    // Clears the stored "Mo" first, so that whatever the field holds afterwards came from the
    // paste.
    box->getTextField()->setString("");
    // The field must be attached to the input method, or the inserted text would not be delivered
    // to it.
    box->getTextField()->attachWithIME();
    const std::string paste(36, 'q');
    ve::InputMethod::getInstance()->dispatchInsertText(paste.data(), paste.size());
    const std::string kept = box->GetContent();
    EXPECT_FALSE(kept.empty());
    // The limit counts bytes, and each pasted letter is one byte. The test sets only this upper
    // bound and a non-empty result, not an exact length.
    EXPECT_LE(kept.size(), static_cast<size_t>(CUserInfoLayer::kNicknameBytes));
    EXPECT_EQ(kept, std::string(kept.size(), 'q'));
    press(l, "Button_26");
    ASSERT_EQ(saves(), 1u);
    // Index 0 is the first request of the whole test, so this holds only while opening the screen
    // sends nothing itself.
    EXPECT_EQ(sent(0)["value"]["NKNM"], kept);
}

TEST_F(CUserInfoLayerTest, LeavingOrAFailedSaveKeepsTheStore) {
    feedback.realBoxes = true;
    CUserInfoLayer* l = open();
    ASSERT_NE(l, nullptr);
    l->getInputBox()->getTextField()->setString("新名字");
    press(l, "Button_16_0");
    press(l, "Button_26");
    // The request itself succeeds and the error travels in the reply body, so this covers a
    // refusal by the server rather than a lost connection.
    transport->answer(0, Answer::ok(error("KRV_ERROR_2836")));
    frames(2);
    EXPECT_EQ(feedback.boxes, std::vector<std::string>{"昵称不合法，请重新输入"});
    EXPECT_EQ(store()->getUserInfoData()->NickName, "Mo");
    EXPECT_EQ(store()->getUserInfoData()->Gender, 0);
    EXPECT_EQ(l->getChosenGender(), 1) << "the screen keeps the edits";
    EXPECT_EQ(l->getInputBox()->GetContent(), "新名字");
    // Takes the error box off the scene before the next button is pressed.
    director()->getRunningScene()->removeChildByTag(CHttpManager::kErrorBoxTag);
    frames(1);

    press(l, "Button_27");
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MAIN);
    // Still the one refused save from above: leaving with unsaved edits sends no second one.
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(store()->getUserInfoData()->Gender, 0);
}

}  // namespace
