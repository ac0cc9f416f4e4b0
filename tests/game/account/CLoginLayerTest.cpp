/*
 * Takes the login scene through its timed opening and then through the start button. On the test
 * clock the logo goes after 2 seconds and the background after 3, when the device id is looked up
 * and the start screen appears; tests therefore let 3.1 seconds pass before they tap. The tap
 * sends a login if both saved strings are filled, otherwise a registration whose answer is stored
 * and used for the login that follows. Scripted answers then lead to the loading scene, to an
 * error box, or back to a rebuilt login scene.
 */
#include "AccountFixture.h"
#include "account/CLoginLayer.h"
#include "engine/ui/Button.h"

namespace {

using namespace accounttest;

// The helpers look the layer up afresh on each call, so they also work after the scene was
// rebuilt. startScreen and what builds on it need a login layer in the running scene.
class CLoginLayerTest : public AccountTest {
protected:
    // The login scene as the launch opens it.
    CLoginLayer* openLogin() {
        CSceneManager::getInstance()->runLoginScene();
        frames(1);
        return layer();
    }
    CLoginLayer* layer() {
        return scene() ? dynamic_cast<CLoginLayer*>(scene()->getChildByName(CLoginLayer::kNodeName))
                       : nullptr;
    }
    // The start screen's group (the one child without a tag).
    ve::TouchGroup* startScreen() {
        // The background is a TouchGroup as well, so the type alone does not tell them apart and
        // its tag is ruled out. Before the start screen is open this yields null.
        for (ve::Node* c : layer()->getChildren())
            if (auto* g = dynamic_cast<ve::TouchGroup*>(c); g && c->getTag() != CLoginLayer::kBackgroundTag)
                return g;
        return nullptr;
    }
    // A widget's position is relative to its parent while a tap takes world coordinates, hence the
    // conversion through the parent.
    ve::Vec2 startButtonAt() {
        ve::Widget* w = startScreen()->seekWidgetByName("Button_16");
        return w->getParent()->convertToWorldSpace(w->getPosition());
    }
    // Call it only once the start screen is open, as there is no button to locate before that.
    void tapStart() {
        ve::Director::getInstance()->tap(startButtonAt());
        frames(1);
    }
};

TEST_F(CLoginLayerTest, LogoThenBackgroundThenStartScreen) {
    {
        // This layer is created but never put on a stage, which shows the glare's starting place,
        // one logo width to the left, before any time has passed.
        ve::RefPtr<CLoginLayer> built(CLoginLayer::create());
        ve::Node* clip = built->getChildByTag(CLoginLayer::kLogoTag);
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->getChildren()[1]->getPositionX(), -clip->getContentSize().width);
    }
    CLoginLayer* l = openLogin();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(audio()->currentMusic(), "loading.mp3");
    // A second layer was created above, yet the music has been asked for just once.
    ASSERT_EQ(audio()->count("playBackgroundMusic", "loading.mp3"), 1u);
    for (const auto& call : audio()->calls()) {
        if (call.op == "playBackgroundMusic") {
            EXPECT_TRUE(call.loop);
        }
    }

    ve::Node* background = l->getChildByTag(CLoginLayer::kBackgroundTag);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getLocalZOrder(), 1);
    auto* group = dynamic_cast<ve::TouchGroup*>(background);
    ASSERT_NE(group, nullptr);
    ve::Node* logo = l->getChildByTag(CLoginLayer::kLogoTag);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getLocalZOrder(), 2);
    EXPECT_EQ(logo->getPosition(), ve::Vec2(320, 480));
    // Both images belong to the background group and stay hidden while the logo stands above it;
    // they are shown when the logo goes.
    for (const char* name : {"Image_2", "Image_4"}) {
        EXPECT_FALSE(group->seekWidgetByName(name)->isVisible()) << name;
    }

    // The glare starts one logo width left and rests one width right after a second.
    ASSERT_EQ(logo->getChildrenCount(), 2u);
    ve::Node* glare = logo->getChildren()[1];
    const float w = logo->getContentSize().width;
    EXPECT_GT(w, 0);
    EXPECT_LT(glare->getPositionX(), 0);
    seconds(1.5f);
    EXPECT_FLOAT_EQ(glare->getPositionX(), w);

    // 1.5 and 0.45 seconds plus the frame run on opening: just short of the 2 seconds at which the
    // logo is removed.
    seconds(0.45f);  // 1.97 s
    EXPECT_NE(l->getChildByTag(CLoginLayer::kLogoTag), nullptr);
    seconds(0.1f);  // past 2 s
    EXPECT_EQ(l->getChildByTag(CLoginLayer::kLogoTag), nullptr);
    for (const char* name : {"Image_2", "Image_4"}) {
        EXPECT_TRUE(group->seekWidgetByName(name)->isVisible()) << name;
    }
    // The lookup belongs to the start screen: still none with the logo gone, one after 3 seconds.
    EXPECT_EQ(guidLookups, 0);

    seconds(1.0f);  // past 3 s
    EXPECT_EQ(l->getChildByTag(CLoginLayer::kBackgroundTag), nullptr);
    EXPECT_EQ(guidLookups, 1);
    EXPECT_EQ(*CDataManager::getInstance()->getGuid(), "device-1");
    ve::TouchGroup* start = startScreen();
    ASSERT_NE(start, nullptr);
    for (const char* name : {"Image_InputUserNameBg", "Image_InputPwdNameBg"}) {
        EXPECT_FALSE(start->seekWidgetByName(name)->isVisible()) << name;
    }
    // Hidden and disabled are checked separately, because a widget can be one without the other.
    // Button_16 is the button left to press.
    for (const char* name : {"Button_12", "Button_12_0", "Button_15"}) {
        EXPECT_FALSE(start->seekWidgetByName(name)->isVisible()) << name;
        EXPECT_FALSE(start->seekWidgetByName(name)->isEnabled()) << name;
    }
    ve::Widget* go = start->seekWidgetByName("Button_16");
    EXPECT_TRUE(go->isVisible());
    EXPECT_TRUE(go->isEnabled());
}

TEST_F(CLoginLayerTest, TapsDuringTheLogoDoNothing) {
    openLogin();
    for (int i = 0; i < 3; ++i) {  // at 0.5 s and 1.5 s (logo), 2.5 s (background)
        seconds(i == 0 ? 0.5f : 1.0f);
        // The points are the spot where a later test presses for the start button, the centre of
        // the logo, and a corner.
        for (ve::Vec2 p : {ve::Vec2(320, 200), ve::Vec2(320, 480), ve::Vec2(10, 10)})
            ve::Director::getInstance()->tap(p);
        frames(1);
    }
    EXPECT_EQ(transport->requestCount(), 0u);
    EXPECT_EQ(audio()->count("playEffect"), 0u);
    EXPECT_FALSE(hasMask());
    EXPECT_EQ(sceneId(), 0);
}

TEST_F(CLoginLayerTest, FirstStartRegistersThenLogsInBehindAMaskThenLoads) {
    openLogin();
    seconds(3.1f);
    tapStart();
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
    ASSERT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(requestKey(0), "KRV_00001144");
    EXPECT_EQ(request(0)["value"]["RGCK"].asString(), "device-1");
    EXPECT_TRUE(hasMask());

    // A mask is up whenever a request is out, and never two at once.
    transport->answer(0, Answer::ok(ok(R"({"LogonName":"u100","LogonPwd":"secret"})")));
    // The two expectations run each time the condition is polled, so a gap between the
    // registration's mask and the login's, or an overlap of both, is caught on the way and not
    // only at the end.
    ASSERT_TRUE(frameUntil([&] {
        EXPECT_LE(maskCount(), 1);
        EXPECT_TRUE(transport->waitingCount() == 0 || hasMask());
        return transport->requestCount() == 2;
    }));
    // The new login is already in the device's store when the login request goes out, so it is not
    // lost if that request fails.
    EXPECT_EQ(credentials->values["LoginUserId"], "u100");
    EXPECT_EQ(credentials->values["LoginUserPwd"], "secret");
    Json::Value login = request(1);
    EXPECT_EQ(login["key"].asString(), "KRV_00001102");
    // Name and password come from the registration answer; LGCK repeats the device id that the
    // registration sent as RGCK.
    EXPECT_EQ(login["value"]["ACTS"].asString(), "u100");
    EXPECT_EQ(login["value"]["LAPS"].asString(), "secret");
    EXPECT_EQ(login["value"]["LGCK"].asString(), "device-1");
    EXPECT_TRUE(hasMask());
    EXPECT_EQ(maskCount(), 1);

    // Presses while the login is out reach the mask, not the button.
    ve::Director::getInstance()->tap(ve::Vec2(320, 200));
    frames(1);
    EXPECT_EQ(transport->requestCount(), 2u);

    transport->answer(1, Answer::ok(ok(R"({"Krvos":100})")));
    ASSERT_TRUE(frameUntil([&] { return sceneId() == SCENE_LOADING; }, 10));
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->UserID, 100);
}

TEST_F(CLoginLayerTest, BothSavedStringsAreNeededToLogIn) {
    struct Case {
        std::map<std::string, std::string> saved;
        const char* firstKey;
    };
    const Case cases[] = {
        {{}, "KRV_00001144"},
        {{{"LoginUserId", "u7"}, {"LoginUserPwd", ""}}, "KRV_00001144"},
        {{{"LoginUserId", ""}, {"LoginUserPwd", "pw"}}, "KRV_00001144"},
        {{{"LoginUserId", "u7"}}, "KRV_00001144"},
        {{{"LoginUserId", "u7"}, {"LoginUserPwd", "pw"}}, "KRV_00001102"},
    };
    for (const Case& c : cases) {
        setCredentials(c.saved);
        // A fresh transport puts the first request of each pass at index 0, and the scene is
        // opened anew, so its opening has to run through again.
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        openLogin();
        seconds(3.1f);
        tapStart();
        ASSERT_EQ(transport->requestCount(), 1u);
        EXPECT_EQ(requestKey(0), c.firstKey);
        if (std::string(c.firstKey) == "KRV_00001102") {
            EXPECT_EQ(request(0)["value"]["ACTS"].asString(), "u7");
            EXPECT_EQ(request(0)["value"]["LAPS"].asString(), "pw");
        }
    }
}

TEST_F(CLoginLayerTest, AFailedLoginLeavesTheStartButtonForAnotherTry) {
    setCredentials({{"LoginUserId", "u7"}, {"LoginUserPwd", "wrong"}});
    openLogin();
    seconds(3.1f);
    tapStart();
    // This error is shown but does not discard the saved login, unlike kWrongLoginKey in the next
    // test.
    transport->answer(0, Answer::ok(error("KRV_ERROR_1001")));
    frames(2);
    CMessageBox* box = errorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box), CommonFunction::getStringFromTable("ErrorCode.plist", "KRV_ERROR_1001"));
    EXPECT_FALSE(hasMask());
    EXPECT_EQ(sceneId(), SCENE_LOGIN);
    confirm(box);

    tapStart();
    ASSERT_EQ(transport->requestCount(), 2u);
    // The second try is a login again and not a registration, because the saved strings survived
    // the first failure.
    EXPECT_EQ(requestKey(1), "KRV_00001102");
    transport->answer(1, Answer::failure());
    frames(2);
    ASSERT_NE(errorBox(), nullptr);
    EXPECT_EQ(boxText(errorBox()), CommonFunction::getChineseStringByKey("netlinkfail"));
    EXPECT_EQ(sceneId(), SCENE_LOGIN);
    // Neither failure says the login is dead: it is kept.
    EXPECT_EQ(ve::CredentialStore::getInstance()->getString("LoginUserPwd"), "wrong");
}

// A saved login the server does not know is refused once, dropped, and the next start registers.
TEST_F(CLoginLayerTest, ARejectedSavedLoginIsDroppedSoTheNextStartRegisters) {
    setCredentials({{"LoginUserId", "u7"}, {"LoginUserPwd", "p7"}});
    openLogin();
    seconds(3.1f);
    tapStart();
    transport->answer(0, Answer::ok(error(CLoginLayer::kWrongLoginKey)));
    frames(2);
    CMessageBox* box = errorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box), CommonFunction::getStringFromTable("ErrorCode.plist", CLoginLayer::kWrongLoginKey));
    // The strings are read through the game's store here and in the device's own map below, so a
    // value dropped in only one of them would show.
    EXPECT_TRUE(ve::CredentialStore::getInstance()->getString("LoginUserId").empty());
    EXPECT_TRUE(ve::CredentialStore::getInstance()->getString("LoginUserPwd").empty());
    EXPECT_TRUE(credentials->values.empty()) << "dropped from the device's store too";
    confirm(box);

    tapStart();
    ASSERT_EQ(transport->requestCount(), 2u);
    EXPECT_EQ(requestKey(1), "KRV_00001144");
    transport->answer(1, Answer::ok(ok(R"({"LogonName":"vm2","LogonPwd":"p2"})")));
    // These frames cover two steps: the registration answer is delivered, and the login it leads
    // to is sent as request 2, with the new name in place of u7.
    frames(3);
    ASSERT_EQ(transport->requestCount(), 3u);
    EXPECT_EQ(request(2)["value"]["ACTS"].asString(), "vm2");
}

TEST_F(CLoginLayerTest, AKickOffRebuildsTheSceneWithAFreshGuidLookup) {
    setCredentials({{"LoginUserId", "u7"}, {"LoginUserPwd", "pw"}});
    openLogin();
    seconds(3.1f);
    tapStart();
    transport->answer(0, Answer::ok(ok(R"({"Krvos":7})")));
    ASSERT_TRUE(frameUntil([&] { return sceneId() == SCENE_LOADING; }, 10));
    frames(1);
    // Index 0 was the login and 1 to 5 belong to the loading scene, so the error below answers one
    // of the loading requests.
    ASSERT_EQ(transport->requestCount(), 6u);  // the loading scene's five
    transport->answer(1, Answer::ok(error("KRV_ERROR_3001")));
    frames(2);
    ASSERT_NE(errorBox(), nullptr);
    confirm(errorBox());
    frames(1);

    EXPECT_EQ(sceneId(), SCENE_LOGIN);
    CLoginLayer* fresh = layer();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->getChildByTag(CLoginLayer::kLogoTag), nullptr);
    EXPECT_NE(fresh->getChildByTag(CLoginLayer::kBackgroundTag), nullptr);
    // The rebuilt scene plays its opening from the start, so the count is still that of the first
    // visit. After 3.1 seconds it is 2, and the new id has replaced the old one.
    EXPECT_EQ(guidLookups, 1);
    seconds(3.1f);
    EXPECT_EQ(guidLookups, 2);
    EXPECT_EQ(*CDataManager::getInstance()->getGuid(), "device-2");
    EXPECT_NE(startScreen(), nullptr);
}

}  // namespace
