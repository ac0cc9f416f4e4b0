/*
 * Follows a house operation from its count-down text to its end, either when the time runs out and
 * message 30 is answered, or through a paid speed-up with messages 32 and 33. The tests on a bare
 * scene build one node with start(), move the clock, answer the request and look at the label, the
 * request log and the owner's counter. The last test takes the paid way on the real main map. Time
 * has to be advanced before message 30 can be answered, because the node sends it only at zero.
 */
#include "HouseFixture.h"

#include "engine/core/Menu.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/ui/TouchGroup.h"
#include "house/CCoinLabel.h"
#include "house/CHourseNode.h"
#include "house/CHourseOperationNode.h"
#include "ui/CMessageBox.h"

namespace {

using namespace housetest;

// Two units at most are shown and the rest is dropped: 86399 s is 23 h 59 min 59 s but reads as 23
// hours 59 minutes. From one day on just the days remain, and a negative value falls through to
// plain seconds.
TEST(FormatRemainTime, PicksTheUnitsByTheLargestWholeOne) {
    // This test has no fixture, so it must set the resource paths itself.
    ve::FileUtils::getInstance()->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
    ve::FileUtils::getInstance()->setSearchPaths(AppDelegate::searchPaths());
    // The cache is cleared before and after, so that tables read under other paths do not reach
    // this test and its own do not reach later ones.
    CommonFunction::clearTableCache();
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {86400, "剩余1天"},      {86399, "剩余23小时59分"}, {3600, "剩余1小时0分"},
        {3599, "剩余59分59秒"}, {60, "剩余1分0秒"},        {59, "剩余59秒"},
        {0, "剩余0秒"},         {-1, "剩余-1秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(CHourseOperationNode::formatRemainTime(c.seconds), c.text) << c.seconds;
    CommonFunction::clearTableCache();
}

// A bare operation node on the running scene, counting its completions.
class OperationNodeTest : public HouseTest {
protected:
    // Stands in for the house as the target of the completion callback; a count shows a second
    // call, which a flag would hide.
    class Owner : public ve::Ref {
    public:
        void onDone() { ++done; }
        int done = 0;
    };

    // Puts a new node on a new scene, with the operation ending the given number of seconds after
    // the server time. Zero means that it is already due.
    CHourseOperationNode* start(int endMinusServer) {
        scene = ve::Scene::create();
        director()->runWithScene(scene);
        frames(1);
        stHourseInfo h;
        h.RoomId = 77;
        h.RoomLevelNumber = 2;
        h.RoomTypeNumber = 1;
        h.ServerTime = 1000;
        h.OperationEndTime = 1000 + endMinusServer;
        owner = ve::RefPtr<Owner>(new Owner());
        // The RefPtr holds its own reference, so the one from new is given back and the owner goes
        // when the fixture lets go.
        owner->release();
        // Keeping a reference here lets tests read the node after it has taken itself off the
        // scene.
        node = ve::RefPtr<CHourseOperationNode>(CHourseOperationNode::create(h, owner.get(), &Owner::onDone));
        scene->addChild(node.get());
        return node.get();
    }
    std::string remainText() const { return node->getRemainLabel()->getString(); }

    ve::Scene* scene = nullptr;
    ve::RefPtr<Owner> owner;
    ve::RefPtr<CHourseOperationNode> node;
};

// Two seconds are added to the server's end time, so even an operation already due waits before it
// asks for its result.
TEST_F(OperationNodeTest, EndAtServerTimeCountsDownFromTwoSecondsThenCompletesOnce) {
    start(0);
    EXPECT_EQ(node->getInitialRemainSeconds(), 2);
    EXPECT_EQ(remainText(), "") << "empty until the first tick";
    director()->advance(0.5f);
    // The first tick has come by half a second and has already taken one off the initial 2.
    EXPECT_EQ(remainText(), "剩余1秒");
    EXPECT_TRUE(requestsWithId(30).empty());
    director()->advance(1.5f);
    ASSERT_EQ(requestsWithId(30).size(), 1u);
    EXPECT_EQ(parseBody(transport->request(lastRequest(30)))["value"]["RMID"], 77);
    director()->advance(2.0f);
    EXPECT_EQ(requestsWithId(30).size(), 1u) << "no ticks after zero";

    // Time alone does not complete the node: the callback and the removal from the scene both wait
    // for this answer.
    answer(30, R"({"RoomId":77})");
    EXPECT_EQ(owner->done, 1);
    EXPECT_EQ(node->getParent(), nullptr);
}

// The longest count-downs stay on the board, clear of the speed-up button.
TEST_F(OperationNodeTest, CountDownStaysOnTheBoardLeftOfTheSpeedUpButton) {
    // Twelve days, the longest hour text, the longest minute text and a single digit cover each
    // form the label can take.
    for (int seconds : {86400 * 12, 86399, 3599, 9}) {
        SCOPED_TRACE(seconds);
        start(seconds);
        director()->advance(0.5f);
        ve::Label* label = node->getRemainLabel();
        EXPECT_EQ(label->getString(), CHourseOperationNode::formatRemainTime(node->getRemainSeconds()));
        const ve::Rect text = label->getBoundingBox();
        EXPECT_GE(text.getMinX(), -100 + 3) << "inside the board's outline";
        // The button's centre is at 75 and 32 is kept free on its left, so the text has from -97
        // to 43, which is 140 points.
        EXPECT_LE(text.getMaxX(), 75 - 32) << "left of the speed-up button";
        // A long text may be scaled down to fit, but not below 0.6.
        EXPECT_GE(label->getScale(), 0.6f);
        node->removeFromParent();
    }
}

TEST_F(OperationNodeTest, FollowsTheWallClockAcrossTheBackground) {
    start(3600);
    director()->advance(0.5f);
    EXPECT_EQ(node->getRemainSeconds(), 3601);
    // The clock jumps by half an hour without a single frame. A node that merely counted its ticks
    // would still show about 3600.
    ve::Clock::advanceTestClock(1800);  // the app was away; frames did not run
    director()->advance(0.5f);
    // 3601 - 1800 = 1801, which is 30 minutes and 1 second.
    EXPECT_EQ(node->getRemainSeconds(), 1801);
    EXPECT_EQ(remainText(), "剩余30分1秒");
}

TEST_F(OperationNodeTest, FailedCompletionLeavesTheNodeWithoutFurtherTicks) {
    start(0);
    director()->advance(2.0f);
    // The request fails in the transport. The node then neither asks again nor tells its owner,
    // and stays on the scene at zero.
    transport->answer(lastRequest(30), ve::ScriptedHttpTransport::Answer::failure());
    frames(2);
    director()->advance(3.0f);
    EXPECT_EQ(requestsWithId(30).size(), 1u);
    EXPECT_EQ(node->getParent(), scene);
    EXPECT_EQ(owner->done, 0);
    EXPECT_LE(node->getRemainSeconds(), 0);
}

TEST_F(OperationNodeTest, SpeedUpBoxCountsFiveToOneAndClosesItselfEvenWhenTheNodeIsGone) {
    start(600);
    node->onRquestSpeedUpMoney(nullptr);
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 0u) << "the speed-up item is silent";
    answer(32, R"({"DisnValue":7})");
    // The box hangs on the scene and not on the node, which is why it can outlive the node further
    // down.
    ve::Node* box = scene->getChildByTag(CHourseOperationNode::kSpeedUpBoxTag);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getLocalZOrder(), 2);
    auto* count = dynamic_cast<ve::Label*>(box->getChildByTag(CHourseOperationNode::kSpeedUpCountTag));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getPosition(), ve::Vec2(320, 340));
    EXPECT_EQ(count->getLocalZOrder(), 3);
    // The count sits inside the box, below its buttons, not across them.
    auto* ui = dynamic_cast<CMessageBox*>(box)->getTouchGroup();
    const ve::Rect text = count->getBoundingBox();
    for (const char* button : {"Image_que", "Image_fou"})
        EXPECT_FALSE(text.intersectsRect(ui->seekWidgetByName(button)->getBoundingBox())) << button;
    const ve::Rect bg = ui->seekWidgetByName("Image_bg")->getBoundingBox();
    EXPECT_TRUE(bg.containsPoint(text.origin) &&
                bg.containsPoint(ve::Vec2(text.getMaxX(), text.getMaxY())));

    // The first text is there before any time has passed; four more seconds then give 4, 3, 2 and
    // 1.
    std::vector<std::string> seen{count->getString()};
    for (int s = 1; s <= 4; ++s) {
        director()->advance(1.0f);
        seen.push_back(count->getString());
        // Taken off half-way through, so the last two texts and the closing must come without the
        // node on the scene.
        if (s == 2) node->removeFromParent();  // the house finished meanwhile
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"5秒后自动关闭", "4秒后自动关闭", "3秒后自动关闭", "2秒后自动关闭",
                                              "1秒后自动关闭"}));
    ASSERT_EQ(scene->getChildByTag(CHourseOperationNode::kSpeedUpBoxTag), box);
    // The fifth second closes the box; a text with 0 is not shown.
    director()->advance(1.0f);
    EXPECT_EQ(scene->getChildByTag(CHourseOperationNode::kSpeedUpBoxTag), nullptr);
}

TEST_F(OperationNodeTest, ConfirmAfterTheNodeHasGoneSendsNothing) {
    start(600);
    node->onRquestSpeedUpMoney(nullptr);
    answer(32, R"({"DisnValue":7})");
    auto* box = dynamic_cast<CMessageBox*>(scene->getChildByTag(CHourseOperationNode::kSpeedUpBoxTag));
    ASSERT_NE(box, nullptr);
    ve::Widget* confirm = box->getTouchGroup()->seekWidgetByName("Image_que");
    ASSERT_NE(confirm, nullptr);
    node->removeFromParent();
    // Both the scene's and the test's reference are dropped before the tap, so the confirm button
    // must cope with a node that no longer exists.
    node.reset();
    tap(confirm->getPositionX(), confirm->getPositionY());
    EXPECT_TRUE(requestsWithId(33).empty());
    EXPECT_EQ(scene->getChildByTag(CHourseOperationNode::kSpeedUpBoxTag), nullptr) << "the box still closes";
}

// On the main map: a paid speed-up takes the diamonds, updates the top bar and completes without message 30.
TEST_F(OperationNodeTest, PaidSpeedUpCompletesTheHouse) {
    allGuidesDone();
    // The operation has 600 s left, so it cannot end by itself during the test.
    HouseRow h{.roomId = 5, .slot = 1, .serverTime = 1000, .operationType = 2, .operationEndTime = 1600};
    openMainMap({h});
    auto ops = childrenOf<CHourseOperationNode>(main->getMapLayer());
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->getPosition(), ve::Vec2(215, 420));
    // The speed-up item through the real touch path.
    tap(215 + 75, 420 + 70);
    answer(32, R"({"DisnValue":7})");
    auto* box = dynamic_cast<CMessageBox*>(director()->getRunningScene()->getChildByTag(CHourseOperationNode::kSpeedUpBoxTag));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->hasTwoButtons());
    ve::Widget* confirm = box->getTouchGroup()->seekWidgetByName("Image_que");
    tap(confirm->getPositionX(), confirm->getPositionY());
    Json::Value sent = parseBody(transport->request(lastRequest(33)));
    EXPECT_EQ(sent["value"]["RMID"], 5);
    // The price sent back is the one offered in the answer to message 32.
    EXPECT_EQ(sent["value"]["DSVL"], 7);
    // The answer holds the finished house, so message 30 is not needed and must not be sent as
    // well.
    answer(33, houseJson({.roomId = 5, .slot = 1, .serverTime = 1010}));
    // The user starts with 50 diamonds, so 50 - 7 = 43; the top bar is checked separately as it
    // keeps its own value.
    EXPECT_EQ(store()->getUserInfoData()->DiamondsValue, 43);
    EXPECT_EQ(dynamic_cast<CCoinLabel*>(main->getChildByTag(CMainLayer::kDiamondLabelTag))->getValue(), 43);
    EXPECT_TRUE(childrenOf<CHourseOperationNode>(main->getMapLayer()).empty());
    EXPECT_TRUE(requestsWithId(30).empty());
    auto houses = childrenOf<CHourseNode>(main->getMapLayer());
    ASSERT_EQ(houses.size(), 1u);
    EXPECT_FALSE(houses[0]->isOperating());
}

}  // namespace
