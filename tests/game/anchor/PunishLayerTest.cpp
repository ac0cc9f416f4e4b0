/*
 * Plays the punishment screen against scripted answers. Staging the layer sends the first draw,
 * the answer to it starts a die, and after the roll the result appears, with an unlock offer on
 * top when the drawn video is locked. Tests therefore go in the order open, answer, roll before
 * they look at buttons or the offer. The match result and the die's face are static members, and
 * the diamonds sit in the shared user data, so these are set or compared around each step.
 */
#include "AnchorFixture.h"
#include "anchor/PunishAnchorLayer.h"
#include "anchor/PunishLayer.h"
#include "ui/CMessageBox.h"
#include "anchor/ShaiZiKLayer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "mahjong/MatchLayer.h"
#include "net/enGameConfigId.h"

namespace {

using anchortest::AnchorFixture;

// One draw answer as JSON. The defaults leave 30 - 10 = 20 points of intimacy missing, which the
// tests below expect to cost 40 diamonds.
std::string drawn(int id, int unlock, int need = 30, int have = 10) {
    return "{\"AnchorVideoId\":" + std::to_string(id) + ",\"AnchorVideoTitle\":\"Video " + std::to_string(id) +
           "\",\"AnchorVideoUrl\":\"http://v.example/a3_v" + std::to_string(id) + ".mp4\",\"NeedIntimacy\":" +
           std::to_string(need) + ",\"HaveIntimacy\":" + std::to_string(have) +
           ",\"UnlockSte\":" + std::to_string(unlock) + "}";
}

class PunishLayerTest : public AnchorFixture {
protected:
    // The match result is static and would carry over from an earlier test, so each test starts
    // from 1, for which PSTY is 0. A test that needs another result must set it before `open()`,
    // because opening already sends the draw.
    void SetUp() override {
        AnchorFixture::SetUp();
        MatchLayer::matchResult = 1;
    }
    PunishLayer* open(unsigned anchor = 3) {
        punishLayer = PunishLayer::create(anchor);
        stage(punishLayer, SCENE_PUNISH);
        return punishLayer;
    }
    ve::Widget* w(const char* name) { return punishLayer->getUi()->seekWidgetByName(name); }
    // Searches the layer's direct children by type and returns null when no offer is up. Look it
    // up again after a tap, since declining or unlocking removes it.
    ShaiZiKLayer* offer() {
        for (ve::Node* c : punishLayer->getChildren())
            if (auto* o = dynamic_cast<ShaiZiKLayer*>(c)) return o;
        return nullptr;
    }
    // The three button flags are checked one by one, because a hidden button could still be
    // enabled or open to touches.
    void expectResultHidden() {
        for (const char* b : {"Button_goto", "Button_rept"}) {
            EXPECT_FALSE(w(b)->isVisible()) << b;
            EXPECT_FALSE(w(b)->isEnabled()) << b;
            EXPECT_FALSE(w(b)->isTouchEnabled()) << b;
        }
        for (const char* n : {"Image_10", "Image_8", "Label_9", "Label_10"}) EXPECT_FALSE(w(n)->isVisible()) << n;
    }
    // A little more than the 3.5 seconds of the die, so the result is out when this returns.
    void roll() { advance(3.6f); }
    int64_t diamonds() { return CDataManager::getInstance()->getUserInfoData()->DiamondsValue; }

    PunishLayer* punishLayer = nullptr;
};

TEST_F(PunishLayerTest, EachRollModeIsSentAndOnlyThePaidOneDeducts) {
    open();
    expectResultHidden();
    ASSERT_EQ(transport->requestCount(), 1u);
    Json::Value first = sent(0);
    EXPECT_EQ(first["key"].asString(), "KRV_00001125");
    EXPECT_EQ(first["value"]["Krvos"].asString(), "1001");
    EXPECT_EQ(first["value"]["ANID"].asString(), "3");
    EXPECT_EQ(first["value"]["RLCT"].asInt(), 1);
    EXPECT_EQ(first["value"]["PSTY"].asInt(), 0);
    EXPECT_EQ(first["value"]["RMUL"].asInt(), 2);
    answer(0, drawn(1, 1));
    EXPECT_EQ(diamonds(), 100);
    roll();

    // Paid re-roll: RMUL 0, the ConfigId 3 price comes off when the answer arrives.
    tap(w("Button_rept"));
    ASSERT_EQ(transport->requestCount(), 2u);
    EXPECT_EQ(sent(1)["value"]["RMUL"].asInt(), 0);
    // The price is not taken when the request goes out; the balance drops from 100 to 95 only with
    // the answer.
    EXPECT_EQ(diamonds(), 100);
    answer(1, drawn(2, 0, 30, 10));
    EXPECT_EQ(diamonds(), 95);
    roll();

    // Declined unlock: RMUL 1, free.
    ASSERT_NE(offer(), nullptr);
    // Video 2 came back locked, so an offer is up. Its button is fetched before the tap because
    // declining removes the offer, which also sends the next draw by itself.
    ve::Widget* never = offer()->getUi()->seekWidgetByName("Button_3");
    tap(never->getPosition());
    EXPECT_EQ(offer(), nullptr);
    ASSERT_EQ(transport->requestCount(), 3u);
    EXPECT_EQ(sent(2)["value"]["RMUL"].asInt(), 1);
    answer(2, drawn(3, 1));
    EXPECT_EQ(diamonds(), 95);
}

TEST_F(PunishLayerTest, ALostMatchSendsPstyOne) {
    MatchLayer::matchResult = 2;
    open();
    EXPECT_EQ(sent(0)["value"]["PSTY"].asInt(), 1);
}

TEST_F(PunishLayerTest, TheDieRollsFourteenFramesForThreeAndAHalfSecondsThenRevealsTheResult) {
    open();
    answer(0, drawn(7, 1));
    EXPECT_TRUE(playedEffect("sound/saizi.mp3"));
    auto* die = dynamic_cast<ve::Sprite*>(punishLayer->getChildByTag(PunishLayer::kDieTag));
    ASSERT_NE(die, nullptr);
    EXPECT_EQ(die->getPosition(), ve::Vec2(320, 592));
    EXPECT_EQ(die->getLocalZOrder(), PunishLayer::kDieZ);
    expectResultHidden();

    // Fourteen frames in 3.5 seconds last 0.25 seconds each. After 1.1 seconds four have passed
    // (1.1 / 0.25 = 4.4), so the fifth picture shows.
    advance(1.1f);
    EXPECT_TRUE(showsFrame(die, "sz_5.png"));
    // At 3.3 seconds the last frame is still running and the die must be there; the next step
    // reaches 3.6 and it must be gone.
    advance(2.2f);
    ASSERT_NE(punishLayer->getChildByTag(PunishLayer::kDieTag), nullptr);
    advance(0.3f);
    EXPECT_EQ(punishLayer->getChildByTag(PunishLayer::kDieTag), nullptr);

    for (const char* b : {"Button_goto", "Button_rept"}) EXPECT_TRUE(w(b)->isTouchable()) << b;
    for (const char* n : {"Image_10", "Image_8", "Label_9", "Label_10"}) EXPECT_TRUE(w(n)->isVisible()) << n;
    EXPECT_EQ(dynamic_cast<ve::LabelWidget*>(w("Label_9"))->getStringValue(), "5");
    EXPECT_EQ(dynamic_cast<ve::Button*>(w("Button_goto"))->getTitleText(), "Video 7");
    // The face is stored from 0 to 5 while the pictures are numbered from 1, so face 2 shows
    // UI_shazi3.png.
    ASSERT_GE(PunishLayer::punish, 0);
    ASSERT_LE(PunishLayer::punish, 5);
    EXPECT_EQ(dynamic_cast<ve::ImageView*>(w("Image_10"))->getTextureName(),
              "UI_shazi" + std::to_string(PunishLayer::punish + 1) + ".png");
    EXPECT_EQ(offer(), nullptr);  // an unlocked video brings no offer
}

TEST_F(PunishLayerTest, WithTheEffectFlagOffTheDieRollsSilently) {
    useMatchSettings("0", "1");
    open();
    answer(0, drawn(7, 1));
    // The die must still exist, otherwise the missing sound would prove nothing.
    EXPECT_NE(punishLayer->getChildByTag(PunishLayer::kDieTag), nullptr);
    EXPECT_FALSE(playedEffect("sound/saizi.mp3"));
}

TEST_F(PunishLayerTest, TheFaceComesFromTheTimeSeededGenerator) {
    open();
    answer(0, drawn(1, 1));
    // The seed is the whole second at which the roll ends, so it is worked out before `roll()`
    // moves the clock on. A start at 100.5 ends at 104.1 and gives 104.
    const long seconds = static_cast<long>(ve::Clock::nowSeconds() + 3.6);
    roll();
    // Seeding again with the same second repeats the layer's sequence, so its face has to be the
    // first number drawn after seeding. `lrand48` is never negative, which keeps the remainder
    // within 0 to 5.
    srand48(seconds);
    EXPECT_EQ(PunishLayer::punish, static_cast<int>(lrand48() % 6));
}

// The first draw failing leaves the screen without a button: once the channel's box is closed,
// a box offers to draw again or to go back to the gallery.
TEST_F(PunishLayerTest, AFailedFirstDrawOffersToDrawAgainOrGoBack) {
    open();
    answerError(0, "KRV_ERROR_2825");
    roll();
    EXPECT_EQ(punishLayer->getChildByTag(PunishLayer::kDieTag), nullptr);
    expectResultHidden();
    EXPECT_EQ(feedback.boxes.size(), 1u);
    // The first pass draws again and fails again, which brings the screen back to the same state
    // for the second pass, where the player goes back instead.
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again ? "again" : "back");
        ve::Node* scene = CSceneManager::getInstance()->getRunningScene();
        // The way-on box must wait while the error box is open; it is looked for only after that
        // box has been removed and frames have run.
        EXPECT_EQ(punishLayer->getWayOnBox(), nullptr);
        scene->removeChildByTag(CHttpManager::kErrorBoxTag, true);
        frames(2);
        auto* box = dynamic_cast<CMessageBox*>(punishLayer->getWayOnBox());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->hasTwoButtons());
        tap(box->getTouchGroup()->seekWidgetByName(again ? "Image_que" : "Image_fou"));
        frames(1);
        if (again) {
            ASSERT_EQ(transport->requestCount(), 2u);
            // The retry repeats the whole first message, so it goes out with the first draw's RMUL
            // 2 and not as a paid re-roll.
            EXPECT_EQ(sent(1), sent(0));
            answerError(1, "KRV_ERROR_2825");
            frames(2);
        } else {
            EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
            ASSERT_EQ(transport->requestCount(), 3u);  // no draw: the gallery's own list
            EXPECT_EQ(sent(2)["key"].asString(), "KRV_00001112");
        }
    }
}

// The re-roll price's caption comes and goes with its figure: no caption
// without a number while the die rolls, and the two side by side after it.
TEST_F(PunishLayerTest, RerollCaptionShowsOnlyWithItsFigure) {
    // A node's own flag can be true while a parent is hidden, so every ancestor is checked as
    // well.
    auto shown = [](const ve::Node* n) {
        for (; n; n = n->getParent())
            if (!n->isVisible()) return false;
        return true;
    };
    // Converting both corners brings the caption and the figure into one space, whatever their
    // parents are, and includes any scaling on the way up.
    auto worldBox = [](const ve::Node* n) {
        const ve::Vec2 a = n->convertToWorldSpace(ve::Vec2(0, 0));
        const ve::Vec2 b = n->convertToWorldSpace(ve::Vec2(n->getContentSize().width, n->getContentSize().height));
        return ve::Rect(a.x, a.y, b.x - a.x, b.y - a.y);
    };
    open();
    answer(0, drawn(1, 1));
    advance(0.5f);
    EXPECT_FALSE(shown(w("Label_9_t"))) << "while rolling";
    roll();
    ASSERT_TRUE(shown(w("Label_9")));
    EXPECT_TRUE(shown(w("Label_9_t")));
    const ve::Rect caption = worldBox(w("Label_9_t")), figure = worldBox(w("Label_9"));
    EXPECT_LT(caption.getMaxX(), figure.getMinX());
    EXPECT_NEAR(caption.getMidY(), figure.getMidY(), 2.0f);
}

TEST_F(PunishLayerTest, UnlockOfferPricesTheMissingIntimacy) {
    struct Case {
        int need, have, price;
    };
    // 30 - 10 = 20 missing points at 2 diamonds each make 40. With 50 of 50 nothing is missing,
    // yet the offer still comes, at price 0.
    for (const Case& c : {Case{30, 10, 40}, Case{50, 50, 0}}) {
        // A new transport starts its request count at zero, so `answer(0, ...)` reaches this
        // case's draw and not the previous one's.
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        open();
        answer(0, drawn(4, 0, c.need, c.have));
        roll();
        ShaiZiKLayer* o = offer();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->getLocalZOrder(), PunishLayer::kOfferZ);
        EXPECT_EQ(o->getUnlockPrice(), c.price);
        auto text = [&](const char* n) {
            return dynamic_cast<ve::LabelWidget*>(o->getUi()->seekWidgetByName(n))->getStringValue();
        };
        EXPECT_EQ(text("Label_10_0"), "Video 4");
        EXPECT_EQ(text("Label_6"), std::to_string(c.price));
        EXPECT_NE(text("Label_11").find(std::to_string(c.need)), std::string::npos);
        EXPECT_NE(text("Label_11").find(std::to_string(c.need - c.have)), std::string::npos);
    }
}

TEST_F(PunishLayerTest, UnlockingSendsMessage35AndDeductsOnSuccessOnly) {
    open();
    answer(0, drawn(9, 0, 30, 10));
    roll();
    ASSERT_NE(offer(), nullptr);

    // The offer swallows touches: the re-roll button under it does nothing.
    tap(w("Button_rept"));
    EXPECT_EQ(transport->requestCount(), 1u);

    ve::Widget* unlock = offer()->getUi()->seekWidgetByName("Button_2");
    tap(unlock->getPosition());
    ASSERT_EQ(transport->requestCount(), 2u);
    Json::Value req = sent(1);
    EXPECT_EQ(req["key"].asString(), "KRV_00001135");
    EXPECT_EQ(req["value"]["ANVD"].asInt(), 9);
    // A refused unlock keeps the offer open and the balance at 100, so the same button can be
    // tapped again.
    answerError(1, "KRV_ERROR_2812");
    EXPECT_NE(offer(), nullptr);
    EXPECT_EQ(diamonds(), 100);

    tap(unlock->getPosition());
    // The second attempt is request 2, after the draw and the refused unlock. Its success closes
    // the offer and takes 40 from 100.
    answer(2, "{}");
    EXPECT_EQ(offer(), nullptr);
    EXPECT_EQ(diamonds(), 60);
}

TEST_F(PunishLayerTest, AnUnlockPricePast32BitsIsShownAndPaidWhole) {
    // 30000 missing points at 100000 each cost 3,000,000,000, above the signed 32-bit limit of
    // 2,147,483,647. The balance does not fit in 32 bits at all, so price, label and deduction all
    // have to be 64 bits wide.
    CDataManager::getInstance()->getGameConfigData()->set(CONFIG_UNLOCK_PRICE, 100000);
    CDataManager::getInstance()->getUserInfoData()->DiamondsValue = 5'000'000'000;
    open();
    answer(0, drawn(9, 0, 40000, 10000));
    roll();
    ASSERT_NE(offer(), nullptr);
    EXPECT_EQ(offer()->getUnlockPrice(), 3'000'000'000);
    EXPECT_EQ(dynamic_cast<ve::LabelWidget*>(offer()->getUi()->seekWidgetByName("Label_6"))->getStringValue(),
              "3000000000");
    // Calls the unlock handler directly instead of tapping the button; 5,000,000,000 less the
    // price leaves 2,000,000,000.
    offer()->onRequestSubDiamonds();
    answer(1, "{}");
    EXPECT_EQ(diamonds(), 2'000'000'000);
}

TEST_F(PunishLayerTest, WatchOpensThePunishedAnchorScene) {
    open(4);
    answer(0, drawn(1, 1));
    roll();
    tap(w("Button_goto"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PUNISH_ANCHOR);
    ve::Node* scene = CSceneManager::getInstance()->getRunningScene();
    // The new scene holds nothing but the anchor layer, so the punishment layer must not have been
    // carried over.
    ASSERT_EQ(scene->getChildren().size(), 1u);
    auto* next = dynamic_cast<PunishAnchorLayer*>(scene->getChildren()[0]);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getAnchorId(), 4u);
}

TEST_F(PunishLayerTest, SceneManagerRunsThePunishmentAsSceneTen) {
    CSceneManager::getInstance()->runPunishScene(2);
    // A frame runs before the running scene is read, to let the switch take place.
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PUNISH);
    auto* layer = dynamic_cast<PunishLayer*>(CSceneManager::getInstance()->getRunningScene()->getChildren()[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getAnchorId(), 2u);
    EXPECT_EQ(sent(0)["value"]["ANID"].asString(), "2");
}

}  // namespace
