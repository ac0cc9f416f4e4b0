#include <string>

#include "../GameStage.h"
#include "app/CSceneManager.h"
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
    void SetUp() override {
        GameStage::SetUp();
        stUserInfoData* user = store()->getUserInfoData();
        user->UserID = kUser;
        user->GameID = 7220021;
        user->NickName = "Mo";
        user->Gender = 0;
        user->PlaneImg = "fj2_1.png";
    }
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
    void press(CUserInfoLayer* l, const char* name) {
        ve::Widget* w = widget<ve::Widget>(l, name);
        const ve::Vec2 p = w->getParent()->convertToWorldSpace(w->getPosition());
        tap(p.x, p.y);
    }
    std::string picture(CUserInfoLayer* l, const char* name) { return widget<ve::ImageView>(l, name)->getTextureName(); }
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
    EXPECT_EQ(box->getPosition(), frame->getPosition() - ve::Vec2(fs.width / 2, 0.375f * fs.height));
}

// The chosen gender looks chosen: its own picture and title colour, from the store at first and
// after every press.
TEST_F(CUserInfoLayerTest, TheChosenGenderLooksChosen) {
    store()->getUserInfoData()->Gender = 1;
    CUserInfoLayer* l = open();
    ASSERT_NE(l, nullptr);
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
    for (const Case& c : {Case{"set_music", "Button_18", "Image_16", true}, Case{"set_effect", "Button_21", "Image_20", false}}) {
        SCOPED_TRACE(c.key);
        ve::Settings::getInstance()->setBool(c.key, false);
        ve::Settings::getInstance()->flush();
        CUserInfoLayer* l = open();
        ASSERT_NE(l, nullptr);
        ve::Button* b = widget<ve::Button>(l, c.button);
        EXPECT_EQ(b->getPositionX(), kDesignedX - 60) << "off stands 60 points left";
        EXPECT_EQ(picture(l, c.image), "UI_anniu_11_3.png");

        press(l, c.button);
        EXPECT_EQ(b->getPositionX(), kDesignedX);
        EXPECT_EQ(picture(l, c.image), "UI_anniu_11_2.png");
        EXPECT_TRUE(ve::Settings::getInstance()->getBool(c.key, false));
        auto* audio = ve::Audio::getInstance();
        EXPECT_EQ(c.music ? audio->getBackgroundMusicVolume() : audio->getEffectsVolume(), 1.0f);

        press(l, c.button);
        EXPECT_EQ(b->getPositionX(), kDesignedX - 60);
        EXPECT_EQ(picture(l, c.image), "UI_anniu_11_3.png");
        EXPECT_EQ(c.music ? audio->getBackgroundMusicVolume() : audio->getEffectsVolume(), 0.0f);
        // Kept across a restart: the file holds it, not only the memory.
        ve::Settings::getInstance()->setFilePath("");
        ve::Settings::getInstance()->setFilePath((writable / "settings.plist").string());
        EXPECT_FALSE(ve::Settings::getInstance()->getBool(c.key, true));
        ve::Settings::getInstance()->setBool(c.key, true);
        ve::Settings::getInstance()->flush();
    }
}

TEST_F(CUserInfoLayerTest, SavingSendsTheFieldOrTheCurrentNickname) {
    struct Case {
        std::string typed;
        std::string sent;
    };
    for (const Case& c : {Case{"", "Mo"}, Case{"小明", "小明"}}) {
        SCOPED_TRACE(c.typed);
        store()->getUserInfoData()->NickName = "Mo";
        store()->getUserInfoData()->Gender = 0;
        CUserInfoLayer* l = open();
        ASSERT_NE(l, nullptr);
        l->getInputBox()->getTextField()->setString(c.typed);
        press(l, "Button_16_0");
        EXPECT_EQ(picture(l, "Image_10"), "UI_ui_32.png");
        EXPECT_EQ(store()->getUserInfoData()->Gender, 0) << "local until saved";
        const size_t before = transport->requestCount();
        press(l, "Button_26");
        ASSERT_EQ(transport->requestCount(), before + 1);
        const Json::Value v = sent(before);
        EXPECT_EQ(v["key"], "KRV_00001124");
        EXPECT_EQ(v["value"]["Krvos"], std::to_string(kUser));
        EXPECT_EQ(v["value"]["NKNM"], c.sent);
        EXPECT_EQ(v["value"]["GDER"], 1);
        transport->answer(before, Answer::ok(ok()));
        frames(2);
        EXPECT_EQ(store()->getUserInfoData()->NickName, c.sent);
        EXPECT_EQ(store()->getUserInfoData()->Gender, 1);
        EXPECT_NE(l->getChildByName(CMessageBox::kNodeName), nullptr);
    }
}

TEST_F(CUserInfoLayerTest, LeavingOrAFailedSaveKeepsTheStore) {
    feedback.realBoxes = true;
    CUserInfoLayer* l = open();
    ASSERT_NE(l, nullptr);
    l->getInputBox()->getTextField()->setString("新名字");
    press(l, "Button_16_0");
    press(l, "Button_26");
    transport->answer(0, Answer::ok(error("KRV_ERROR_2836")));
    frames(2);
    EXPECT_EQ(feedback.boxes, std::vector<std::string>{"昵称不合法，请重新输入"});
    EXPECT_EQ(store()->getUserInfoData()->NickName, "Mo");
    EXPECT_EQ(store()->getUserInfoData()->Gender, 0);
    EXPECT_EQ(l->getChosenGender(), 1) << "the screen keeps the edits";
    EXPECT_EQ(l->getInputBox()->GetContent(), "新名字");
    director()->getRunningScene()->removeChildByTag(CHttpManager::kErrorBoxTag);
    frames(1);

    press(l, "Button_27");
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MAIN);
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(store()->getUserInfoData()->Gender, 0);
}

}  // namespace
