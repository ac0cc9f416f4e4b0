/*
 * Exercises the anchor gallery on a running stage: it asks for the anchor list on entry, then
 * shows one anchor per page with slides, locks, gifts, videos and a start button. Most tests build
 * a list as JSON text, answer request 0 with it and then press buttons, which live either in the
 * fixed main UI or in a page that is rebuilt on every change. Since the page is replaced, widgets
 * are looked up by name each time, and tests that compare old and new pages hold a reference to
 * the old one. The birthday tests at the end run without a stage, under chosen time zones.
 */
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "AnchorFixture.h"
#include "anchor/CPlayLayer.h"
#include "anchor/CVideoLayer.h"
#include "ui/CMessageBox.h"
#include "engine/render/ParticleBatchNode.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "house/CNbGuideLayer.h"
#include "mahjong/MatchLayer.h"

namespace {

using anchortest::AnchorFixture;

// Only the id, the level and the intimacy vary; the rest is fixed, so tests can expect values such
// as 12 knights or 7 presents. The id also goes into the name and the video's file name, so anchor
// 2 is Anchor2 with a2_v1.mp4.
std::string anchorJson(int id, int level, int intimacy = 0) {
    return "{\"AnchorId\":" + std::to_string(id) + ",\"AnchorName\":\"Anchor" + std::to_string(id) +
           "\",\"AnchorBirthday\":0,\"AnchorWeight\":48,\"AnchorHeight\":165,\"IntimacyValue\":" +
           std::to_string(intimacy) + ",\"IntimacyLevelId\":" + std::to_string(level) +
           ",\"KnightValueNumber\":12,\"PresentNumber\":7,\"AnchorXz\":\"Leo\",\"AnchorBloodType\":\"A\","
           "\"AnchorBust\":\"84\",\"AnchorWaist\":\"60\",\"AnchorHip\":\"88\",\"AnchorVideoUrl\":\"http://v.example/a" +
           std::to_string(id) + "_v1.mp4\",\"KnightValueIcon\":\"qs_2\",\"KnightValueTitle\":\"Squire\","
           "\"PresentValueIcon\":\"ml_3\",\"PresentValueTitle\":\"Rose\"}";
}

// Ids follow the order from 1: {2, 1} gives anchor 1 at level 2 and anchor 2 at level 1. No levels
// give an empty array.
std::string anchorList(const std::vector<int>& levels) {
    std::string s = "[";
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i) s += ",";
        s += anchorJson(static_cast<int>(i) + 1, levels[i]);
    }
    return s + "]";
}

// The gallery pointer is not owned here and is replaced by each open(). The page helpers give null
// while no page is shown, but mainWidget expects an open gallery.
class CPlayLayerTest : public AnchorFixture {
protected:
    void SetUp() override {
        // Must run first: it sets the settings file and the UserID, and the mark stored below is
        // kept per player, under a key such as 1001guide3.
        AnchorFixture::SetUp();
        // Most tests look at the gallery alone; the guide has its own tests.
        CNbGuideLayer::setStepGuided(GUIDE_STEP_START_MATCH);
    }
    // Leaves the list request unanswered, which lets a test look at the gallery before its data
    // comes.
    CPlayLayer* open() {
        gallery = CPlayLayer::create();
        stage(gallery, SCENE_PLAY);
        return gallery;
    }
    CPlayLayer* openWith(const std::vector<int>& levels) {
        open();
        answer(0, anchorList(levels));
        return gallery;
    }
    ve::Node* pageLayer() { return gallery->getChildByTag(CPlayLayer::kPageLayerTag); }
    ve::TouchGroup* pageUi() {
        ve::Node* page = pageLayer();
        return page ? dynamic_cast<ve::TouchGroup*>(page->getChildByTag(CPlayLayer::kPageUiTag)) : nullptr;
    }
    ve::Widget* pageWidget(const char* name) { return pageUi() ? pageUi()->seekWidgetByName(name) : nullptr; }
    ve::Widget* mainWidget(const char* name) { return gallery->getMainUi()->seekWidgetByName(name); }
    // A missing page or label gives a readable marker, so the comparison fails with a clear
    // message instead of a crash.
    std::string pageText(const char* name) {
        auto* l = dynamic_cast<ve::LabelWidget*>(pageWidget(name));
        return l ? l->getStringValue() : "<missing>";
    }
    // Longer than the 0.2 s slide, so the new page is in place afterwards.
    void settle() { advance(0.3f); }

    CPlayLayer* gallery = nullptr;
};

TEST_F(CPlayLayerTest, EnteringRequestsTheListAndTheFirstPageShowsTheAnchor) {
    open();
    ASSERT_EQ(transport->requestCount(), 1u);
    Json::Value req = sent(0);
    EXPECT_EQ(req["key"].asString(), "KRV_00001112");
    EXPECT_EQ(req["value"]["Krvos"].asString(), "1001");
    // Until the list arrives there is no page at all, not an empty one.
    EXPECT_EQ(pageLayer(), nullptr);

    answer(0, anchorList({2, 1}));
    EXPECT_EQ(gallery->getPageCount(), 2);
    EXPECT_EQ(gallery->getCurPage(), 1);
    ASSERT_NE(pageUi(), nullptr);
    EXPECT_EQ(pageLayer()->getPosition(), ve::Vec2(0, 0));
    EXPECT_EQ(pageText("Label_name"), "Anchor1");
    EXPECT_EQ(pageText("Label_intimacy"), "0");
    EXPECT_EQ(pageText("Label_13_1"), "Lv.2");
    EXPECT_EQ(pageText("Label_height"), "165");
    EXPECT_EQ(pageText("Label_weight"), "48");
    EXPECT_EQ(pageText("Label_constellaction"), "Leo");
    EXPECT_EQ(pageText("Label_blood"), "A");
    EXPECT_EQ(pageText("Label_bust"), "84");
    EXPECT_EQ(pageText("Label_waist"), "60");
    EXPECT_EQ(pageText("Label_hips"), "88");
    EXPECT_EQ(pageText("Label_14_0"), "12");
    EXPECT_EQ(pageText("Label_21"), "Squire");
    EXPECT_EQ(pageText("Label_15_0"), "7");
    EXPECT_EQ(pageText("Label_21_0"), "Rose");
    // The expected text comes from secondsToDate itself, so this holds in whatever time zone the
    // tests run; the real dates are checked in CPlayLayerDate.
    EXPECT_EQ(pageText("Label_bir"), CPlayLayer::secondsToDate(0));
    EXPECT_EQ(dynamic_cast<ve::ImageView*>(pageWidget("Image_anchorImg"))->getTextureName(), "UI_rw_1.png");
    // The list carries bare icon names and the page adds the extension: qs_2 becomes qs_2.png.
    EXPECT_EQ(dynamic_cast<ve::ImageView*>(pageWidget("Image_12"))->getTextureName(), "qs_2.png");
    EXPECT_EQ(dynamic_cast<ve::ImageView*>(pageWidget("Image_13"))->getTextureName(), "ml_3.png");
    for (const char* b : {"Button_video", "Button_23", "Button_6"}) {
        EXPECT_EQ(pageWidget(b)->getTag(), 1) << b;
        EXPECT_TRUE(pageWidget(b)->isTouchable()) << b;
    }
}

TEST_F(CPlayLayerTest, IntimacyIconsMarkTheNextLevelAndHideTheRest) {
    struct Case {
        int level;
        int marked;        // icon showing the next-level frame, 0 for none
        int lastVisible;   // icons above it are hidden
    };
    // Level 2 marks icon 3 and hides icons 4 to 10. From level 10 up there is no next icon to mark
    // and all ten stay visible.
    for (const Case& c : {Case{0, 1, 1}, Case{2, 3, 3}, Case{9, 10, 10}, Case{10, 0, 10}, Case{12, 0, 10}}) {
        // The reset clears the player as well, so the UserID is set again, and the new transport
        // makes this case's list request number 0, the one openWith answers.
        CDataManager::getInstance()->reset();
        CDataManager::getInstance()->getUserInfoData()->UserID = 1001;
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        openWith({c.level});
        for (int i = 1; i <= 10; ++i) {
            auto* icon = dynamic_cast<ve::ImageView*>(pageWidget(("Image_inti" + std::to_string(i)).c_str()));
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->isVisible(), i <= c.lastVisible) << "level " << c.level << " icon " << i;
            // Comparing the two truth values checks both directions: the marked icon has the
            // next-level picture and no other icon does.
            EXPECT_EQ(icon->getTextureName() == "UI_icon_14-1.png", i == c.marked) << "level " << c.level << " icon " << i;
        }
    }
}

TEST_F(CPlayLayerTest, ButtonsPageWithASlideExceptPastEitherEnd) {
    openWith({9, 9, 9});
    // Holding the old page keeps its memory in use. Without that a new page could be given the
    // same address, and the comparison of pointers would say nothing.
    ve::RefPtr<ve::Node> first(pageLayer());

    // Pre on page 1: rebuilt at once, same page.
    tap(mainWidget("Button_pre"));
    EXPECT_NE(pageLayer(), first.get());
    EXPECT_EQ(gallery->getCurPage(), 1);
    EXPECT_EQ(pageText("Label_name"), "Anchor1");

    // Next: the old page slides left by a screen in 0.2 s, then page 2 is built.
    ve::RefPtr<ve::Node> before(pageLayer());
    tap(mainWidget("Button_next"));
    // During the slide the old page is still the one found under the page tag; the new page is
    // built when the slide ends.
    EXPECT_EQ(pageLayer(), before.get());
    EXPECT_GT(before->getNumberOfRunningActions(), 0u);
    settle();
    EXPECT_NE(pageLayer(), before.get());
    EXPECT_EQ(gallery->getCurPage(), 2);
    EXPECT_EQ(pageText("Label_name"), "Anchor2");

    tap(mainWidget("Button_next"));
    settle();
    EXPECT_EQ(gallery->getCurPage(), 3);

    // Next on the last page: rebuilt at once, still the last page.
    before.reset(pageLayer());
    tap(mainWidget("Button_next"));
    EXPECT_NE(pageLayer(), before.get());
    EXPECT_EQ(gallery->getCurPage(), 3);
    EXPECT_EQ(pageText("Label_name"), "Anchor3");
}

TEST_F(CPlayLayerTest, SlideMovesTheOldPageByAScreenTowardsTheDirection) {
    openWith({9, 9});
    ve::Node* old = pageLayer();
    // Kept alive by hand, because its position is read after the gallery has let go of it; each
    // retain is paired with a release.
    old->retain();
    tap(mainWidget("Button_next"));
    advance(0.1f);
    // At least half of the 0.2 s slide over 640 points has passed, so the bound of -100 leaves
    // plenty of room and doesn't pin down the exact speed.
    EXPECT_LT(old->getPosition().x, -100.0f);
    settle();
    EXPECT_FLOAT_EQ(old->getPosition().x, -640.0f);
    old->release();

    old = pageLayer();
    old->retain();
    tap(mainWidget("Button_pre"));
    settle();
    // Going back moves the old page the other way, to the right by a full screen.
    EXPECT_FLOAT_EQ(old->getPosition().x, 640.0f);
    EXPECT_EQ(gallery->getCurPage(), 1);
    old->release();
}

TEST_F(CPlayLayerTest, SwipesPageByTheirEndPoint) {
    openWith({9, 9, 9});
    struct Case {
        ve::Vec2 from, to;
        int page;
    };
    // The cases share one gallery, so each starts on the page the one before it left: from page 1
    // the sequence is 2, 2, 3, 2. The second swipe moves by (15, 10), about 18 points, and so
    // falls short of the threshold of 20.
    const Case cases[] = {
        {{320, 500}, {320, 540}, 2},  // vertical, longer than 20: forward
        {{320, 500}, {335, 510}, 2},  // under 20 points: nothing
        {{400, 500}, {200, 500}, 3},  // to the left: forward
        {{200, 500}, {400, 520}, 2},  // to the right: back
    };
    for (const Case& c : cases) {
        swipe(c.from, c.to);
        settle();
        EXPECT_EQ(gallery->getCurPage(), c.page) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

TEST_F(CPlayLayerTest, LaterPagesLockUntilTheAnchorBeforeReachesItsLevel) {
    struct Case {
        std::vector<int> levels;
        int page;
        bool locked;
        int required;
    };
    // Page 2 needs anchor 1 at level 3, page 3 needs anchor 2 at level 5 and page 4 needs anchor 3
    // at level 9. The page's own anchor doesn't count: in the last case anchor 4 has level 1, yet
    // page 4 is open because anchor 3 has reached 9.
    const Case cases[] = {
        {{2, 9, 9}, 2, true, 3},  {{3, 9, 9}, 2, false, 3}, {{9, 4, 9}, 3, true, 5},
        {{9, 5, 9}, 3, false, 5}, {{9, 9, 8, 1}, 4, true, 9}, {{9, 9, 9, 1}, 4, false, 9},
    };
    for (const Case& c : cases) {
        CDataManager::getInstance()->reset();
        CDataManager::getInstance()->getUserInfoData()->UserID = 1001;
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        openWith(c.levels);
        // Pages are reached one press at a time, each with its slide finished, since a new gallery
        // opens on page 1.
        for (int p = 1; p < c.page; ++p) {
            tap(mainWidget("Button_next"));
            settle();
        }
        ASSERT_EQ(gallery->getCurPage(), c.page);
        ve::Node* overlay = pageLayer()->getChildByTag(CPlayLayer::kLockTag);
        EXPECT_EQ(overlay != nullptr, c.locked) << "page " << c.page;
        for (const char* b : {"Button_video", "Button_23", "Button_6"})
            EXPECT_EQ(pageWidget(b)->isTouchable(), !c.locked) << b << " page " << c.page;
        // The start button belongs to the main UI and is shared by these pages, so it has to be
        // switched both off and on as pages change.
        EXPECT_EQ(mainWidget("Button_start")->isTouchable(), !c.locked);
        if (!overlay) continue;
        EXPECT_EQ(overlay->getLocalZOrder(), CPlayLayer::kLockZ);
        auto* group = dynamic_cast<ve::TouchGroup*>(overlay);
        ASSERT_NE(group, nullptr);
        char key[32];
        // The text key is numbered one below the page: page 2 reads playscenemeng1 and page 4
        // reads playscenemeng3.
        std::snprintf(key, sizeof key, "playscenemeng%d", c.page - 1);
        EXPECT_EQ(dynamic_cast<ve::LabelWidget*>(group->seekWidgetByName("Label_3"))->getStringValue(),
                  CommonFunction::getChineseStringByKey(key));
        // Only the required level is looked for, which leaves the wording around it free to change
        // in the table.
        EXPECT_NE(dynamic_cast<ve::LabelWidget*>(group->seekWidgetByName("Label_4"))->getStringValue().find(
                      std::to_string(c.required)),
                  std::string::npos);
        // Each locked button answers a tap with a box saying what opens it.
        ve::Node* scene = director()->getRunningScene();
        for (ve::Node* b : {pageWidget("Button_video"), pageWidget("Button_23"), pageWidget("Button_6"),
                            mainWidget("Button_start")}) {
            tap(b);
            auto* box = dynamic_cast<CMessageBox*>(scene->getChildByTag(CPlayLayer::kLockNoticeTag));
            ASSERT_NE(box, nullptr) << b->getName();
            const std::string text =
                dynamic_cast<ve::LabelWidget*>(box->getTouchGroup()->seekWidgetByName("Label_con"))->getStringValue();
            EXPECT_NE(text.find(std::to_string(c.required)), std::string::npos) << text;
            // Every notice uses the same tag, so the old box has to go before the next tap;
            // otherwise the lookup could find it and hide a button that shows nothing.
            box->removeFromParent();
        }
        EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
        EXPECT_TRUE(transport->requestCount() == 1u) << "a locked page sends nothing";
    }
}

TEST_F(CPlayLayerTest, PageFiveKeepsTheStartButtonAsPageFourLeftIt) {
    // Anchor 3 at level 1 is below the 9 that page 4 needs, so three presses lead to a locked
    // page. The next button still works there and goes on to page 5.
    openWith({9, 9, 1, 9, 9});
    for (int p = 1; p < 4; ++p) {
        tap(mainWidget("Button_next"));
        settle();
    }
    EXPECT_FALSE(mainWidget("Button_start")->isTouchable());
    tap(mainWidget("Button_next"));
    settle();
    ASSERT_EQ(gallery->getCurPage(), 5);
    EXPECT_EQ(pageLayer()->getChildByTag(CPlayLayer::kLockTag), nullptr);
    // Page 5 has no lock and leaves the start button alone, and that button outlives the page
    // change, so it stays off. Button_6 is part of the page, which was built anew, and so can be
    // touched.
    EXPECT_FALSE(mainWidget("Button_start")->isTouchable());
    EXPECT_TRUE(pageWidget("Button_6")->isTouchable());

    // A locked start button ignores the tap.
    tap(mainWidget("Button_start"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
}

TEST_F(CPlayLayerTest, FlowerUpdatesTheStoreAndReloadsWithoutTheSlide) {
    open();
    // Two entries with the same id both take the gift.
    answer(0, "[" + anchorJson(1, 9, 40) + "," + anchorJson(2, 1) + "," + anchorJson(1, 9, 40) + "]");
    CDataManager::getInstance()->getUserInfoData()->KnightValueNumber = 10;

    tap(pageWidget("Button_6"));
    EXPECT_TRUE(playedEffect("effect_button.ogg"));
    ASSERT_EQ(transport->requestCount(), 2u);
    Json::Value req = sent(1);
    EXPECT_EQ(req["key"].asString(), "KRV_00001130");
    EXPECT_EQ(req["value"]["Krvos"].asString(), "1001");
    EXPECT_EQ(req["value"]["AHID"].asString(), "1");

    // Intimacy and PresentNumber are amounts to add: 40 + 3 gives 43 and 7 + 1 gives 8. They go to
    // every entry with the given id, so the first and third change while anchor 2 keeps its 0.
    answer(1, R"({"KnightValueNumber":15,"PresentNumber":1,"MakeKnight":5,"RecvKnight":5,"Intimacy":3})");
    const auto& list = *CDataManager::getInstance()->getPlayAnchorListData();
    EXPECT_EQ(list[0].IntimacyValue, 43);
    EXPECT_EQ(list[0].PresentNumber, 8);
    EXPECT_EQ(list[2].IntimacyValue, 43);
    EXPECT_EQ(list[1].IntimacyValue, 0);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->KnightValueNumber, 15);

    bool particles = false;
    // The batch has no tag the test can ask for, so it is found by its type among the gallery's
    // children.
    for (ve::Node* c : gallery->getChildren())
        if (auto* batch = dynamic_cast<ve::ParticleBatchNode*>(c)) {
            particles = true;
            EXPECT_EQ(batch->getLocalZOrder(), CPlayLayer::kFlowerZ);
            EXPECT_EQ(batch->getCapacity(), CPlayLayer::kFlowerCapacity);
            // Has to be fatal, as the next line reads the first emitter by index.
            ASSERT_EQ(batch->getChildren().size(), 1u);
            EXPECT_EQ(batch->getChildren()[0]->getPosition(), ve::Vec2(409, 265));
        }
    EXPECT_TRUE(particles);

    // The list is asked for again; its answer rebuilds at once.
    ASSERT_EQ(transport->requestCount(), 3u);
    EXPECT_EQ(sent(2)["key"].asString(), "KRV_00001112");
    ve::RefPtr<ve::Node> before(pageLayer());
    answer(2, "[" + anchorJson(1, 9, 43) + "]");
    EXPECT_NE(pageLayer(), before.get());
    // The old page was never given a slide, unlike after a press on the next button.
    EXPECT_EQ(before->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(pageText("Label_intimacy"), "43");
}

TEST_F(CPlayLayerTest, FlowersGoOnlyToTheFirstFourAnchors) {
    open();
    // The only anchor stands on page 1 but has id 5, which shows that the limit goes by the
    // anchor's id and not by its page.
    answer(0, "[" + anchorJson(5, 9) + "]");
    tap(pageWidget("Button_6"));
    EXPECT_EQ(transport->requestCount(), 1u);
}

TEST_F(CPlayLayerTest, AFailedFlowerChangesNothing) {
    openWith({9});
    // A copy of the whole data store, so a change to any value that its comparison covers is
    // noticed, not just to the flower's own numbers.
    const CDataManager before = *CDataManager::getInstance();
    tap(pageWidget("Button_6"));
    answerError(1, "KRV_ERROR_2811");
    EXPECT_TRUE(*CDataManager::getInstance() == before);
    // The list and the flower make two requests; after a refusal the list is not asked for again.
    EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(CPlayLayerTest, VideoButtonPlaysTheTaggedAnchorsVideo) {
    openWith({9, 9});
    tap(mainWidget("Button_next"));
    settle();
    tap(pageWidget("Button_video"));
    ASSERT_EQ(played.size(), 1u);
    // The local path is the writable folder plus the last part of the anchor's video URL, here
    // that of anchor 2 because its page is showing.
    EXPECT_EQ(played[0], ve::FileUtils::getInstance()->getWritablePath() + "a2_v1.mp4");
}

TEST_F(CPlayLayerTest, VideoListButtonOpensTheListOverTheGallery) {
    openWith({9, 9});
    tap(pageWidget("Button_23"));
    CVideoLayer* list = nullptr;
    for (ve::Node* c : gallery->getChildren())
        if (auto* v = dynamic_cast<CVideoLayer*>(c)) list = v;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getLocalZOrder(), CPlayLayer::kVideoListZ);
    // The list is opened for the anchor whose page is showing, and its own request follows the
    // gallery's as number 1.
    EXPECT_EQ(list->getAnchorId(), 1);
    EXPECT_EQ(sent(1)["key"].asString(), "KRV_00001113");
}

TEST_F(CPlayLayerTest, StartPlaysTheCurrentAnchorOnceTheListIsThere) {
    open();
    // Pressed before the list has come: there is no anchor to play, so the scene stays.
    tap(mainWidget("Button_start"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);

    answer(0, anchorList({9, 9}));
    tap(mainWidget("Button_next"));
    settle();
    tap(mainWidget("Button_start"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MATCH);
    // The match scene learns which anchor to play through this static value, which holds the page
    // number counted from 1.
    EXPECT_EQ(MatchLayer::curpage_index, 2);
}

TEST_F(CPlayLayerTest, AnEmptyListShowsNoPageAndStartsNothing) {
    openWith({});
    EXPECT_EQ(gallery->getPageCount(), 0);
    EXPECT_EQ(pageLayer(), nullptr);
    // With no pages neither button may reach for an anchor; both presses must simply leave the
    // gallery as it is.
    tap(mainWidget("Button_next"));
    tap(mainWidget("Button_start"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
}

TEST_F(CPlayLayerTest, BackGoesToTheMainMap) {
    openWith({9});
    tap(mainWidget("Button_back"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MAIN);
}

TEST_F(CPlayLayerTest, GuideStepThreeWaitsForTheListThenStartsTheMatch) {
    // Takes back the mark made in SetUp, so this player counts as not yet guided and the guide
    // comes up.
    ve::Settings::getInstance()->removeKey("1001guide3");
    open();
    // The step is marked as soon as the guide is shown, before the player has followed it.
    EXPECT_TRUE(CNbGuideLayer::getStepGuided(GUIDE_STEP_START_MATCH));
    CNbGuideLayer* guide = gallery->getGuide();
    ASSERT_NE(guide, nullptr);
    ve::Node* start = mainWidget("Button_start");
    EXPECT_EQ(guide->getCentre(), start->getParent()->convertToWorldSpace(start->getPosition()));
    EXPECT_GE(guide->getRadius(), 60);
    // The hole holds the whole start button.
    const ve::Size size = start->getContentSize();
    for (ve::Vec2 corner : {ve::Vec2(0, 0), ve::Vec2(size.width, 0), ve::Vec2(0, size.height),
                            ve::Vec2(size.width, size.height)}) {
        const ve::Vec2 p = gallery->convertToNodeSpace(start->convertToWorldSpace(corner));
        // Measures from the hole's centre to each corner of the button. If all four lie within the
        // radius, so does the whole rectangle.
        EXPECT_LT(std::hypot(p.x - guide->getCentre().x, p.y - guide->getCentre().y),
                  static_cast<float>(guide->getRadius()));
    }

    tap(guide->getCentre());  // no anchor yet: swallowed, the guide stays
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
    EXPECT_NE(gallery->getGuide(), nullptr);

    answer(0, anchorList({9}));
    // Drawn over the anchor page, so the page's buttons are dimmed too.
    ASSERT_NE(gallery->getChildByTag(CPlayLayer::kPageLayerTag), nullptr);
    EXPECT_GT(guide->getLocalZOrder(), gallery->getChildByTag(CPlayLayer::kPageLayerTag)->getLocalZOrder());
    // The same guide is still up after the list has arrived, and now a press in its hole goes
    // through to start the match with page 1.
    tap(guide->getCentre());
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MATCH);
    EXPECT_EQ(MatchLayer::curpage_index, 1);
}

TEST_F(CPlayLayerTest, GuideIsShownOncePerPlayer) {
    open();
    EXPECT_EQ(gallery->getGuide(), nullptr);
    ve::Settings::getInstance()->removeKey("1001guide3");
    // Never put on a stage: creating the layer is enough to show the guide and use up its one
    // showing, so the third gallery gets none.
    CPlayLayer* again = CPlayLayer::create();
    EXPECT_NE(again->getGuide(), nullptr);
    CPlayLayer* third = CPlayLayer::create();
    EXPECT_EQ(third->getGuide(), nullptr);
}

// Switches the process to another time zone for the length of a scope and puts the former one back
// in the destructor. TZ is shared by the whole process, so two of these must be nested, never
// overlapped.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv. The flag keeps a variable that was unset apart from one that was empty.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; without it local time could still follow the former
        // zone.
        tzset();
    }
    ~TimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(CPlayLayerDate, BirthdayIsTheLocalCalendarDay) {
    struct Case {
        const char* tz;
        int seconds;
        const char* date;
    };
    // In this notation the number is what must be added to local time to get UTC. EST5 is
    // therefore five hours behind, and second 0 is 19:00 on the last day of 1969; JST-9 is nine
    // hours ahead, at 09:00 on the first of January. The larger value is 7305 days of 86400
    // seconds, midnight UTC at the start of 1990, which is still the day before in EST5.
    const Case cases[] = {
        {"UTC0", 0, "1970-01-01"},
        {"EST5", 0, "1969-12-31"},
        {"JST-9", 0, "1970-01-01"},
        {"UTC0", 631152000, "1990-01-01"},
        {"EST5", 631152000, "1989-12-31"},
    };
    for (const Case& c : cases) {
        // Lives until the end of this pass, so each case restores the zone before the next one
        // sets its own.
        TimeZone zone(c.tz);
        EXPECT_EQ(CPlayLayer::secondsToDate(c.seconds), c.date) << c.tz << " " << c.seconds;
    }
}

}  // namespace
