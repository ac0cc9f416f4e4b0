/*
 * Checks the guide overlay in two settings: alone on a bare scene, and as the main map uses it to
 * lead a new player. In the first, a touch counter beneath the guide shows whether a touch got
 * through, and a counting target shows whether the guide acted. In the second, server answers and
 * elapsed time move the map from the empty plot to the start of a game. The guide removes itself
 * once an accepted tap has acted, so having no parent is the sign that it is finished.
 */
#include "HouseFixture.h"

#include <cmath>

#include "engine/core/Layer.h"
#include "engine/ui/TouchGroup.h"
#include "engine/render/ClippingNode.h"
#include "engine/ui/TouchGroup.h"
#include "house/CHourseNode.h"
#include "net/CHttpManager.h"
#include "ui/CMessageBox.h"

namespace {

using namespace housetest;

class NbGuideTest : public HouseTest {
protected:
    // Receives the guide's callback as a member function and counts the calls, so a test can tell
    // one from none or two.
    class Target : public ve::Ref {
    public:
        void onGuided() { ++calls; }
        int calls = 0;
    };

    void SetUp() override {
        HouseTest::SetUp();
        scene = ve::Scene::create();
        director()->runWithScene(scene);
        below = gametest::TouchCounter::create();
        // Added before the guide, so it lies beneath it in the scene.
        scene->addChild(below);
        target = ve::RefPtr<Target>(new Target());
        // Gives up the reference that came with new. The RefPtr's own reference remains and keeps
        // the target alive for as long as the fixture holds it.
        target->release();
        // The hole spans x from 115 to 315 and y from 320 to 520; the tap points in the tests are
        // chosen from these numbers.
        guide = CNbGuideLayer::create(ve::Vec2(215, 420), 100, target.get(), &Target::onGuided);
        scene->addChild(guide);
        keepGuide.reset(guide);
        frames(1);
    }

    ve::Scene* scene = nullptr;
    gametest::TouchCounter* below = nullptr;  // would take any touch the guide let through
    ve::RefPtr<Target> target;
    CNbGuideLayer* guide = nullptr;
    ve::RefPtr<CNbGuideLayer> keepGuide;  // readable after it removed itself
};

// The edge does not count as inside: (315, 420) is exactly 100 from the centre and does nothing,
// while (314.9, 420) at 99.9 acts and closes the guide.
TEST_F(NbGuideTest, OnlyATapStrictlyInsideTheRadiusActsAndEveryTouchIsSwallowed) {
    tap(315, 420);  // exactly one radius away
    tap(215, 520);
    tap(600, 900);
    EXPECT_EQ(target->calls, 0);
    EXPECT_EQ(guide->getParent(), scene);
    EXPECT_EQ(below->began, 0);

    tap(314.9f, 420);
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(guide->getParent(), nullptr);
}

// A box of the request channel (an error, a kick-off) over the guide takes the taps: the guide
// registered first at the same priority would otherwise keep it out of reach.
TEST_F(NbGuideTest, AChannelBoxOverTheGuideIsWithinReach) {
    // The box reports to the same target as the guide. One call together with a guide that still
    // has its parent means that the box took the tap.
    CMessageBox* box = CMessageBox::create("", "x", target.get(), &Target::onGuided, nullptr, 0);
    scene->addChild(box, CHttpManager::kErrorBoxZOrder, CHttpManager::kErrorBoxTag);
    ve::RefPtr<CMessageBox> keepBox(box);  // readable after it closed itself
    frames(1);
    ve::Widget* ok = box->getTouchGroup()->seekWidgetByName("Image_que");
    ve::Vec2 p = ok->getParent()->convertToWorldSpace(ok->getPosition());
    tap(p.x, p.y);
    frames(1);
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(box->getParent(), nullptr);
    EXPECT_EQ(guide->getParent(), scene);
    EXPECT_EQ(below->began, 0);
    // With the box gone the guide is modal again.
    tap(p.x, p.y);
    EXPECT_EQ(below->began, 0);
}

TEST_F(NbGuideTest, OverlayIsAnInvertedPulsingHoleWithTheFingerBesideIt) {
    ve::ClippingNode* clip = guide->getClipper();
    ASSERT_NE(clip, nullptr);
    // An inverted clipper draws its content outside the stencil, which leaves the hole as the part
    // that is not dimmed.
    EXPECT_TRUE(clip->isInverted());
    ASSERT_NE(clip->getStencil(), nullptr);
    EXPECT_EQ(clip->getStencil()->getPosition(), ve::Vec2(215, 420));
    EXPECT_EQ(clip->getStencil()->getNumberOfRunningActions(), 1u);
    // The pulse shrinks the hole to 0.95 in 0.05 seconds and has it back at full size 0.125
    // seconds later.
    director()->advance(0.05f);
    EXPECT_NEAR(clip->getStencil()->getScale(), 0.95f, 1e-4);
    director()->advance(0.125f);
    EXPECT_NEAR(clip->getStencil()->getScale(), 1.0f, 1e-4);

    bool finger = false;
    // The finger is found by its z-order and its place, 100 to the right of the centre and 100
    // below it: (215 + 100, 420 - 100).
    for (ve::Node* c : guide->getChildren())
        if (c->getLocalZOrder() == 10 && c->getPosition() == ve::Vec2(315, 320)) finger = true;
    EXPECT_TRUE(finger);
}

// The lit circle and the finger never leave the 640 x 960 window, wherever the guided control
// sits (the steps' own holes, a scrolled map, the screen's edges); taps still count from the
// given centre.
TEST_F(NbGuideTest, HoleAndFingerStayInsideTheWindow) {
    struct Case {
        const char* what;
        ve::Vec2 parentAt, centre;
        int radius;
    };
    const Case cases[] = {
        {"step 0 and 1: slot 1", {0, 0}, {215, 420}, 100},
        {"step 3: the gallery's start button", {0, 0}, {320, 80}, 95},
        {"top left corner", {0, 0}, {10, 950}, 60},
        {"bottom right corner", {0, 0}, {630, 10}, 50},
        {"on a map scrolled left", {-400, 0}, {420, 300}, 100},
        {"on a map scrolled past the control", {-700, 0}, {720, 500}, 80},
    };
    // The shown circle is shifted when the given one would leave the window. With the map at x =
    // -400 and a centre of 420 the control is at window x 20; a radius of 100 would reach to -80,
    // so the shown centre has to be at 100 or more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ve::Node* map = ve::Node::create();
        map->setPosition(c.parentAt);
        scene->addChild(map);
        CNbGuideLayer* g = CNbGuideLayer::create(c.centre, c.radius, target.get(), &Target::onGuided);
        map->addChild(g);
        frames(1);
        // The guide hangs on the moved map, so its own coordinates must become window coordinates
        // before they are compared with 640 and 960.
        const ve::Vec2 hole = g->convertToWorldSpace(g->getShownCentre());
        const float r = static_cast<float>(c.radius);
        EXPECT_GE(hole.x - r, 0);
        EXPECT_LE(hole.x + r, 640);
        EXPECT_GE(hole.y - r, 0);
        EXPECT_LE(hole.y + r, 960);
        ve::Node* finger = g->getFinger();
        ASSERT_NE(finger, nullptr);
        // The finger's position is its middle, so half its size leads to the lower left corner.
        const ve::Vec2 lo = g->convertToWorldSpace(finger->getPosition() - ve::Vec2(finger->getContentSize().width / 2,
                                                                                     finger->getContentSize().height / 2));
        const ve::Vec2 hi = lo + ve::Vec2(finger->getContentSize().width, finger->getContentSize().height);
        // A finger of no size would pass the bounds check without showing anything.
        EXPECT_GT(finger->getContentSize().width, 0);
        EXPECT_TRUE(lo.x >= 0 && lo.y >= 0 && hi.x <= 640 && hi.y <= 960)
            << "finger " << lo.x << "," << lo.y << " to " << hi.x << "," << hi.y;
        EXPECT_TRUE(g->isInsideHole(c.centre));
        map->removeFromParent();
    }
}

TEST_F(NbGuideTest, TapsAreHeldBackUntilAccepted) {
    // A tap that is held back is neither acted on nor remembered, and it does not close the guide:
    // the same guide works once taps are accepted.
    guide->setAcceptsTaps(false);
    tap(215, 420);
    EXPECT_EQ(target->calls, 0);
    EXPECT_EQ(guide->getParent(), scene);
    guide->setAcceptsTaps(true);
    tap(215, 420);
    EXPECT_EQ(target->calls, 1);
}

TEST_F(NbGuideTest, FlagsArePerPlayerAndStep) {
    EXPECT_FALSE(CNbGuideLayer::getStepGuided(GUIDE_STEP_START_GAME));
    CNbGuideLayer::setStepGuided(GUIDE_STEP_START_GAME);
    EXPECT_TRUE(CNbGuideLayer::getStepGuided(GUIDE_STEP_START_GAME));
    EXPECT_FALSE(CNbGuideLayer::getStepGuided(GUIDE_STEP_OPEN_MENU));
    // The key is the user id, then "guide", then the step's number, here 2.
    EXPECT_TRUE(ve::Settings::getInstance()->getBool("1001guide2"));

    // Written through at once: a fresh read of the file sees it.
    ve::Settings::getInstance()->reload();
    EXPECT_TRUE(CNbGuideLayer::getStepGuided(GUIDE_STEP_START_GAME));

    // A new id changes the front of the key, so the flag stored for 1001 no longer applies.
    store()->getUserInfoData()->UserID = 1002;
    EXPECT_FALSE(CNbGuideLayer::getStepGuided(GUIDE_STEP_START_GAME)) << "a second account sees the guide again";
}

// The steps on the main map, by house list.
class MapGuideTest : public HouseTest {};

TEST_F(MapGuideTest, NewPlayerIsLedFromTheEmptyMapToTheFirstHouseMenu) {
    // openMainMap is not used because it answers the house list at once, and the guide has to be
    // seen before that answer.
    CSceneManager::getInstance()->runMainScene();
    frames(1);
    main = findMain();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->getBuildGuide(), nullptr);
    ASSERT_NE(main->getGuideBlocker(), nullptr);
    EXPECT_TRUE(CNbGuideLayer::getStepGuided(GUIDE_STEP_BUILD_HOURSE)) << "recorded before it is shown";

    tap(215, 420);  // the map is not built yet: nothing to build at
    EXPECT_TRUE(requestsWithId(8).empty());

    answer(4, "[]");
    tap(215, 420);
    ASSERT_EQ(requestsWithId(8).size(), 1u);
    EXPECT_EQ(main->getBuildGuide(), nullptr);
    answer(8, houseJson({.roomId = 9, .slot = 1, .serverTime = 1000, .operationType = 1, .operationEndTime = 1010}));
    answer(5, R"({"RoomUnlockLevelId":2,"UnlockMoneyType":1,"UnlockMoney":3000})");
    director()->advance(1.0f);
    EXPECT_NE(main->getGuideBlocker(), nullptr) << "the construction leads on to the next step";

    // Together with the second above this makes 12.5 seconds, past the 10 between ServerTime 1000
    // and OperationEndTime 1010, so the finished house can be asked for.
    director()->advance(11.5f);
    answer(30, houseJson({.roomId = 9, .slot = 1, .serverTime = 1012}));
    auto houses = childrenOf<CHourseNode>(main->getMapLayer());
    ASSERT_EQ(houses.size(), 1u);
    // Steps 1 and 2 dim the whole screen: they lie on the main layer above
    // its bars (and the map with the plane).
    auto guides = childrenOf<CNbGuideLayer>(main);
    ASSERT_EQ(guides.size(), 1u) << "step 1 on the new house";
    EXPECT_EQ(guides[0]->getCentre(), ve::Vec2(215, 420));
    EXPECT_GT(guides[0]->getLocalZOrder(), main->getTouchGroup()->getLocalZOrder());
    EXPECT_GT(guides[0]->getLocalZOrder(), main->getMapLayer()->getLocalZOrder());

    tap(215, 420);
    ve::Node* menu = main->getMapLayer()->getChildByTag(CHourseNode::kHourseMenuTag);
    ASSERT_NE(menu, nullptr);
    auto step2 = childrenOf<CNbGuideLayer>(main);
    ASSERT_EQ(step2.size(), 1u);
    EXPECT_GT(step2[0]->getLocalZOrder(), main->getTouchGroup()->getLocalZOrder());
    // The hole holds the whole start-game item (the rightmost of the menu).
    ve::Node* play = nullptr;
    for (ve::Node* item : menu->getChildren())
        if (!play || item->getPositionX() > play->getPositionX()) play = item;
    ASSERT_NE(play, nullptr);
    const ve::Size size = play->getContentSize();
    // A circle that holds all four corners of a rectangle holds the whole rectangle. The corners
    // are converted to the main layer's coordinates, because the guide is its child and its centre
    // is given in them.
    for (ve::Vec2 corner : {ve::Vec2(0, 0), ve::Vec2(size.width, 0), ve::Vec2(0, size.height),
                            ve::Vec2(size.width, size.height)}) {
        const ve::Vec2 p = main->convertToNodeSpace(play->convertToWorldSpace(corner));
        const float dx = p.x - step2[0]->getCentre().x, dy = p.y - step2[0]->getCentre().y;
        EXPECT_LT(std::sqrt(dx * dx + dy * dy), static_cast<float>(step2[0]->getRadius()))
            << "corner " << corner.x << "," << corner.y << " outside the hole";
    }
    EXPECT_TRUE(CNbGuideLayer::getStepGuided(GUIDE_STEP_START_GAME));
    tap(step2[0]->getCentre().x, step2[0]->getCentre().y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
}

// With two houses the player is past the first steps. No guide may appear on the layer or on a
// house, and step 1 must not be recorded as shown.
TEST_F(MapGuideTest, AnOwnerWithoutFlagsIsNotHeldByTheBlocker) {
    openMainMap({{.roomId = 1, .slot = 1}, {.roomId = 2, .slot = 2}});
    EXPECT_EQ(main->getBuildGuide(), nullptr);
    EXPECT_EQ(main->getGuideBlocker(), nullptr);
    for (CHourseNode* h : childrenOf<CHourseNode>(main->getMapLayer()))
        EXPECT_TRUE(childrenOf<CNbGuideLayer>(h).empty()) << "no step 1 with two houses";
    EXPECT_TRUE(childrenOf<CNbGuideLayer>(main).empty());
    EXPECT_FALSE(CNbGuideLayer::getStepGuided(GUIDE_STEP_OPEN_MENU));
}

TEST_F(MapGuideTest, BlockerEndsWhenABuildFailsAndNoStepCanFollow) {
    CSceneManager::getInstance()->runMainScene();
    frames(1);
    main = findMain();
    answer(4, "[]");
    tap(215, 420);
    // The guide has already gone with the tap, and the refused build leaves no house for the next
    // step to point at. A blocker that stayed would keep the player from the map.
    transport->answer(lastRequest(8), ve::ScriptedHttpTransport::Answer::ok(R"({"MegSte":10001,"ReturnKey":"x"})"));
    frames(2);
    director()->advance(1.0f);
    EXPECT_EQ(main->getGuideBlocker(), nullptr);
}

}  // namespace
