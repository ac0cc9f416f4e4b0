/*
 * Checks the channel that posts game messages to the server and handles the answers. A scripted
 * transport plays the server, and a fake feedback object builds plain nodes for the mask and
 * boxes, so the tests can see what the channel puts into the running scene. A success is stored,
 * reported to the target and takes the wait mask down; a failure may bring a box and a separate
 * callback. Later tests follow the request id of a write that got no answer. The manager is a
 * singleton, so its schedule and kept writes must be cleared between tests.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetFixture.h"
#include "app/CDeploymentSettings.h"
#include "app/CSceneManager.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "net/INetFeedback.h"
#include "ui/CMask.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

namespace {

using namespace nettest;
using Answer = ve::ScriptedHttpTransport::Answer;

// Plain nodes stand in for the shell's mask and box; the box remembers how it was built.
class FakeFeedback : public INetFeedback {
public:
    // The RefPtr keeps the node, and the stored callback can be run, after the scene that showed
    // the box has been replaced.
    struct Box {
        ve::RefPtr<ve::Node> node;
        std::string text;
        ve::Callback<> confirm;
        bool twoButtons;
    };
    ve::Node* createWaitMask() override {
        ++masksMade;
        ve::Node* n = ve::Node::create();
        // The fake sets a name and nothing else; tag and z-order have to come from the channel,
        // which is what the tests look at.
        n->setName("mask");
        return n;
    }
    ve::Node* createMessageBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons) override {
        ve::Node* n = ve::Node::create();
        n->setName("box");
        boxes.push_back({n, text, confirm, twoButtons});
        return n;
    }
    int masksMade = 0;
    std::vector<Box> boxes;
};

// A screen: counts its callbacks and its own destruction.
class Screen : public ve::Ref {
public:
    explicit Screen(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Screen() override {
        if (destroyed_) ++*destroyed_;
    }
    // Takes its readings during the call, since the mask is gone by the time the test itself can
    // look.
    void onCallback() {
        ++calls;
        // The answer is already stored when the callback runs.
        seenUserId = CDataManager::getInstance()->getUserInfoData()->UserID;
        seenMask = CSceneManager::getInstance()->getRunningScene()->getChildByTag(CHttpManager::kWaitMaskTag) != nullptr;
    }
    // The last error key belongs to the shared manager and changes with later answers, so it is
    // copied while the callback runs.
    void onFailed() {
        ++failures;
        seenBox = CSceneManager::getInstance()->getRunningScene()->getChildByTag(CHttpManager::kErrorBoxTag) != nullptr;
        seenKey = CHttpManager::getInstance()->getLastErrorKey();
    }
    int calls = 0;
    int seenUserId = -1;
    bool seenMask = false;
    int failures = 0;
    bool seenBox = false;
    std::string seenKey = "unset";

private:
    int* destroyed_;
};

using gametest::error;
using gametest::ok;

class HttpManagerTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Tables such as ErrorCode.plist are found through this path. The cache is cleared
        // afterwards so that no table loaded under other paths is used.
        ve::FileUtils::getInstance()->setSearchPaths({"GameConfig"});
        CommonFunction::clearTableCache();
        useFeedback(&feedback);
        // Writes left unanswered by an earlier test could otherwise lend their ids to this one and
        // raise the count.
        CHttpManager::getInstance()->forgetFailedWrites();
        enterScene(SCENE_MAIN);
    }

    ve::Scene* enterScene(enSceneId id) {
        ve::Scene* s = ve::Scene::create();
        // The manager records the id with the scene, and the channel's behaviour depends on it: a
        // kick-off shows nothing in the login scene. The frame lets the replacement take place.
        CSceneManager::getInstance()->setCurSceneAndReplace(s, id);
        frames(1);
        return s;
    }
    ve::Node* scene() { return CSceneManager::getInstance()->getRunningScene(); }
    bool hasMask() { return scene()->getChildByTag(CHttpManager::kWaitMaskTag) != nullptr; }
    ve::Node* errorBox() { return scene()->getChildByTag(CHttpManager::kErrorBoxTag); }
    void send(En_Message_ID id, Screen* target, bool mask) {
        CHttpManager::getInstance()->sendHttpRequest(id, CMessageCatalogue::buildUserRequest(id, 7), target,
                                                     &Screen::onCallback, mask);
    }
    // Does a box with this text and kind exist, at the error-box tag or as a plain child?
    // Error boxes sit at z 100000; the go-to-shop box is a plain child (z 0, no tag).
    size_t countBoxes(bool asErrorBox) {
        // The name leaves out the wait mask, and the tag comparison then keeps the one kind of box
        // asked for.
        size_t n = 0;
        for (ve::Node* c : scene()->getChildren()) {
            if (c->getName() != "box" || (c->getTag() == CHttpManager::kErrorBoxTag) != asErrorBox) continue;
            EXPECT_EQ(c->getLocalZOrder(), asErrorBox ? CHttpManager::kErrorBoxZOrder : 0);
            if (!asErrorBox) {
                EXPECT_EQ(c->getTag(), ve::Node::kInvalidTag);
            }
            ++n;
        }
        return n;
    }

    FakeFeedback feedback;
};

TEST_F(HttpManagerTest, RequestOnTheWire) {
    CHttpManager::getInstance()->sendHttpRequest(MSG_USER_INFO, CMessageCatalogue::buildUserRequest(MSG_USER_INFO, 1001),
                                                 nullptr, nullptr, false);
    ASSERT_EQ(transport->requestCount(), 1u);
    ve::HttpTransferOrder transfer = transport->request(0);
    EXPECT_EQ(transfer.type, ve::HttpRequest::Type::POST);
    EXPECT_EQ(transfer.url, CDeploymentSettings::getInstance()->getApiUrl());
    EXPECT_NE(transfer.url.find("/API.asmx/AnchorAPI"), std::string::npos);
    // The number 1001 travels as a string inside a compact JSON object, behind "jsonstr=" and with
    // a line break at the end.
    EXPECT_EQ(std::string(transfer.body.begin(), transfer.body.end()),
              "jsonstr={\"key\":\"KRV_00001103\",\"value\":{\"Krvos\":\"1001\"}}\n");
    EXPECT_EQ(transfer.tag, "3");
    EXPECT_TRUE(transfer.headers.empty());
    EXPECT_FALSE(hasMask());
}

// The screen notes user id and mask from inside its callback. Seeing 1001 there proves that
// storing came first, and seeing the mask proves that its removal came last.
TEST_F(HttpManagerTest, SuccessStoresThenCallsBackThenRemovesTheMask) {
    ve::RefPtr<Screen> screen(new Screen());
    screen->release();
    send(MSG_LOGIN, screen.get(), true);
    EXPECT_TRUE(hasMask());
    transport->answer(0, Answer::ok(ok(R"({"Krvos":1001})")));
    frames(2);
    EXPECT_EQ(screen->calls, 1);
    EXPECT_EQ(screen->seenUserId, 1001);
    EXPECT_TRUE(screen->seenMask);
    EXPECT_FALSE(hasMask());
    EXPECT_EQ(CHttpManager::getInstance()->getPendingCount(), 0u);
}

TEST_F(HttpManagerTest, TwoMaskedRequestsShareOneMaskAndTheFirstSuccessRemovesIt) {
    ve::RefPtr<Screen> a(new Screen()), b(new Screen());
    a->release();
    b->release();
    send(MSG_HOURSE_LIST, a.get(), true);
    send(MSG_SHOP_INFO, b.get(), true);
    EXPECT_EQ(feedback.masksMade, 1);
    size_t masks = 0;
    for (ve::Node* c : scene()->getChildren()) masks += c->getName() == "mask";
    EXPECT_EQ(masks, 1u);
    // Screens find the mask by its number.
    ASSERT_NE(scene()->getChildByTag(10086), nullptr);
    // One below the error box's 100000, so a box can lie over the mask.
    EXPECT_EQ(scene()->getChildByTag(10086)->getLocalZOrder(), 99999);

    transport->answer(0, Answer::ok(ok("[]")));
    frames(2);
    EXPECT_EQ(a->calls, 1);
    // The second answer is still outstanding although the mask has gone; its callback doesn't
    // depend on the mask.
    EXPECT_EQ(b->calls, 0);
    EXPECT_FALSE(hasMask()) << "the first success removes the shared mask";
    transport->answer(1, Answer::ok(ok("[]")));
    frames(2);
    EXPECT_EQ(b->calls, 1);
}

TEST_F(HttpManagerTest, KeepAliveOverlapsAScreenRequest) {
    // The keep-alive takes its user and its guid from the store, so both are filled before the
    // tick begins.
    dispatch(MSG_LOGIN, R"({"Krvos":1001})");
    *store()->getGuid() = "G-1";
    CHttpManager::getInstance()->startTick();
    CHttpManager::getInstance()->startTick();  // a second call keeps one schedule

    ve::RefPtr<Screen> screen(new Screen());
    screen->release();
    send(MSG_HOURSE_LIST, screen.get(), true);
    // The extra 0.05 carries the clock past the first beat at 50 seconds. The second stretch ends
    // shortly after 100, well short of 150, so one more beat is due, and a doubled schedule would
    // show as an extra request.
    ve::Director::getInstance()->advance(50.05f, 0.5f);
    ASSERT_EQ(transport->requestCount(), 2u);
    ve::HttpTransferOrder beat = transport->request(1);
    EXPECT_EQ(beat.tag, "15");
    EXPECT_EQ(std::string(beat.body.begin(), beat.body.end()),
              "jsonstr={\"key\":\"KRV_00001121\",\"value\":{\"Krvos\":\"1001\",\"LGCK\":\"G-1\"}}\n");

    // Answered before the older request 0, to show that answers are matched to their requests and
    // not to the order of sending.
    transport->answer(1, Answer::ok(ok("{}")));
    frames(2);
    EXPECT_EQ(screen->calls, 0);
    EXPECT_FALSE(hasMask()) << "any success takes the shared mask down, the keep-alive's too";
    transport->answer(0, Answer::ok(ok("[]")));
    frames(2);
    EXPECT_EQ(screen->calls, 1);

    ve::Director::getInstance()->advance(50.0f, 0.5f);
    EXPECT_EQ(transport->requestCount(), 3u) << "one keep-alive per 50 seconds";
    // The manager outlives the test; a schedule left in place would send beats in the tests that
    // follow.
    ve::Director::getInstance()->getScheduler()->unscheduleAllForTarget(CHttpManager::getInstance());
}

TEST_F(HttpManagerTest, NetworkFailure) {
    ve::RefPtr<Screen> screen(new Screen());
    screen->release();
    // Without a mask on screen the failure is silent.
    send(MSG_USER_INFO, screen.get(), false);
    transport->answer(0, Answer::failure());
    frames(2);
    EXPECT_TRUE(feedback.boxes.empty());
    EXPECT_EQ(screen->calls, 0);

    send(MSG_HOURSE_LIST, screen.get(), true);
    transport->answer(1, Answer::failure());
    frames(2);
    EXPECT_FALSE(hasMask());
    ASSERT_EQ(feedback.boxes.size(), 1u);
    EXPECT_EQ(feedback.boxes[0].text, CommonFunction::getChineseStringByKey("netlinkfail"));
    // Without this the comparison above would also hold if the lookup gave "" on both sides.
    EXPECT_FALSE(feedback.boxes[0].text.empty());
    EXPECT_FALSE(feedback.boxes[0].confirm);
    EXPECT_FALSE(feedback.boxes[0].twoButtons);
    ASSERT_NE(scene()->getChildByTag(10087), nullptr);
    EXPECT_EQ(scene()->getChildByTag(10087)->getLocalZOrder(), 100000);
    EXPECT_EQ(screen->calls, 0);
}

TEST_F(HttpManagerTest, UnparsableAnswerLogsAndKeepsTheMask) {
    ve::RefPtr<Screen> screen(new Screen());
    screen->release();
    // Well-formed nesting 5000 levels deep, so it is the depth that the parser refuses. The answer
    // has to end as a logged error and not exhaust the stack.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::string bodies[] = {"", "<html>busy</html>", "{\"MegSte\":10000,", deep};
    for (size_t k = 0; k < std::size(bodies); ++k) {
        logLines.clear();
        // The mask of the first round is still up in the later ones, since an answer that can't be
        // parsed takes nothing down.
        send(MSG_HOURSE_LIST, screen.get(), true);
        transport->answer(k, Answer::ok(bodies[k]));
        frames(2);
        EXPECT_EQ(std::count(logLines.begin(), logLines.end(), "wrong jsonValue"), 1) << k;
        EXPECT_TRUE(hasMask());
    }
    EXPECT_EQ(screen->calls, 0);
    EXPECT_TRUE(feedback.boxes.empty());
}

TEST_F(HttpManagerTest, ServerErrors) {
    const std::string kickText = CommonFunction::getStringFromTable("ErrorCode.plist", "KRV_ERROR_3001");
    ASSERT_FALSE(kickText.empty());

    // Boxes stay in the scene from step to step, so both numbers are running totals: the six steps
    // end at 4 error boxes and 2 shop boxes.
    struct Step {
        const char* key;
        size_t errorBoxes;  // boxes at tag 10087 afterwards
        size_t shopBoxes;   // plain children afterwards
    };
    // 3001 once shows the kick-off box, again a plain box on top; 2804 only
    // offers the shop while no error box is up; 2803 always does.
    const Step steps[] = {
        {"KRV_ERROR_2804", 0, 1}, {"KRV_ERROR_3001", 1, 1}, {"KRV_ERROR_3001", 2, 1},
        {"KRV_ERROR_2804", 3, 1}, {"KRV_ERROR_2803", 3, 2}, {"KRV_ERROR_9999", 4, 2},
    };
    ve::RefPtr<Screen> screen(new Screen());
    screen->release();
    for (size_t k = 0; k < std::size(steps); ++k) {
        send(MSG_HOURSE_LIST, screen.get(), true);
        transport->answer(k, Answer::ok(error(steps[k].key)));
        frames(2);
        EXPECT_FALSE(hasMask()) << k;
        EXPECT_EQ(countBoxes(true), steps[k].errorBoxes) << k << " " << steps[k].key;
        EXPECT_EQ(countBoxes(false), steps[k].shopBoxes) << k << " " << steps[k].key;
    }
    EXPECT_EQ(screen->calls, 0);
    ASSERT_EQ(feedback.boxes.size(), 6u);
    // The go-to-shop box: two buttons, confirm goes to the shop.
    EXPECT_TRUE(feedback.boxes[0].twoButtons);
    EXPECT_TRUE(feedback.boxes[0].confirm);
    // The kick-off box: one button, confirm returns to login.
    EXPECT_EQ(feedback.boxes[1].text, kickText);
    EXPECT_FALSE(feedback.boxes[1].twoButtons);
    EXPECT_TRUE(feedback.boxes[1].confirm);
    // With a box already up, the repeated 3001 adds one that has no action.
    EXPECT_FALSE(feedback.boxes[2].confirm);
    EXPECT_EQ(feedback.boxes[5].text, "KRV_ERROR_9999") << "a key missing from the table shows itself";

    // The callbacks still work once the scene has changed: login from the second box first, then
    // the shop from the first.
    feedback.boxes[1].confirm();
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_LOGIN);
    feedback.boxes[0].confirm();
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_SHOP);
}

// The kick-off and the ended session (idle too long, or a server that lost it) both lead back to
// the login, and show nothing in the login scene itself.
TEST_F(HttpManagerTest, AnEndedSessionTakesTheKickOffsWayBack) {
    for (const char* key : {"KRV_ERROR_3001", CHttpManager::kSessionEndedKey}) {
        SCOPED_TRACE(key);
        feedback.boxes.clear();
        enterScene(SCENE_LOGIN);
        // The transport is shared by both keys, so the number of requests so far is the index of
        // the next one.
        const size_t k = transport->requestCount();
        send(MSG_HOURSE_LIST, nullptr, true);
        transport->answer(k, Answer::ok(error(key)));
        frames(2);
        EXPECT_TRUE(feedback.boxes.empty());

        // The same answer that passed silently in the login scene has to bring a box here, so the
        // scene and not the key makes the difference.
        enterScene(SCENE_MAIN);
        send(MSG_HOURSE_LIST, nullptr, true);
        transport->answer(k + 1, Answer::ok(error(key)));
        frames(2);
        ASSERT_EQ(feedback.boxes.size(), 1u);
        EXPECT_NE(errorBox(), nullptr);
        EXPECT_EQ(feedback.boxes[0].text, CommonFunction::getStringFromTable("ErrorCode.plist", key));
        EXPECT_FALSE(feedback.boxes[0].twoButtons);
        ASSERT_TRUE(feedback.boxes[0].confirm);
        feedback.boxes[0].confirm();
        EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_LOGIN);
    }
}

// A sender that asks hears of a failed answer once the channel has shown its box, with the
// refusal's key; a success calls only the success callback.
TEST_F(HttpManagerTest, AFailureCallbackFollowsTheChannelsHandlingOfAFailedAnswer) {
    struct Case {
        const char* name;
        Answer answer;
        int calls, failures;
        bool box;  // the channel's box was up when the failure callback ran
        // "unset" means that the failure callback never ran, and "" that it ran without a key from
        // the server. The last case also shows that the key of the refusal before it isn't carried
        // over.
        const char* key;
    };
    const Case cases[] = {
        {"success", Answer::ok(ok()), 1, 0, false, "unset"},
        {"network failure", Answer::failure(), 0, 1, true, ""},
        {"refusal", Answer::ok(error("KRV_ERROR_2805")), 0, 1, true, "KRV_ERROR_2805"},
        {"not JSON (the mask waits for its time-out)", Answer::ok("<html>"), 0, 1, false, ""},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        // A new scene drops the box and mask of the case before, which would otherwise be taken
        // for this one's.
        enterScene(SCENE_MAIN);
        ve::RefPtr<Screen> screen(new Screen());
        screen->release();
        // This form has no mask argument and puts the mask up by itself.
        CHttpManager::getInstance()->sendCatalogueRequest(MSG_HOURSE_LIST,
                                                          CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, 7),
                                                          screen.get(), &Screen::onCallback, &Screen::onFailed);
        EXPECT_TRUE(hasMask());
        transport->answer(k, c.answer);
        frames(2);
        EXPECT_EQ(screen->calls, c.calls);
        EXPECT_EQ(screen->failures, c.failures);
        EXPECT_EQ(screen->seenBox, c.box);
        EXPECT_EQ(screen->seenKey, c.key);
    }
}

TEST_F(HttpManagerTest, KickOffInTheLoginSceneShowsNothing) {
    enterScene(SCENE_LOGIN);
    send(MSG_LOGIN, nullptr, true);
    transport->answer(0, Answer::ok(error("KRV_ERROR_3001")));
    frames(2);
    EXPECT_FALSE(hasMask());
    EXPECT_TRUE(feedback.boxes.empty());

    // A failed status with no key or no object at all is still a plain error box.
    send(MSG_LOGIN, nullptr, true);
    // The status is the text "10000" and not the number, so it doesn't count as success. In the
    // next body the number sits in an array, where no status can be read. Both end in a plain box.
    transport->answer(1, Answer::ok(R"({"MegSte":"10000"})"));
    send(MSG_LOGIN, nullptr, true);
    transport->answer(2, Answer::ok("[10000]"));
    frames(2);
    EXPECT_EQ(feedback.boxes.size(), 2u);
}

TEST_F(HttpManagerTest, SuccessWithoutHandlerStillCallsBack) {
    ve::RefPtr<Screen> screen(new Screen());
    screen->release();
    // A full copy of the store; the answers carry a room and a user, and comparing at the end
    // shows that none of it was taken over.
    const CDataManager before = *store();
    for (En_Message_ID id : {MSG_GET_PROFIT, MSG_SIGN, MSG_CHANGE_USER_INFO})
        CHttpManager::getInstance()->sendHttpRequest(id, CMessageCatalogue::buildRoomRequest(id, 31), screen.get(),
                                                     &Screen::onCallback, true);
    for (size_t k = 0; k < 3; ++k) transport->answer(k, Answer::ok(ok(R"({"RoomId":31,"Krvos":5})")));
    frames(2);
    EXPECT_EQ(screen->calls, 3);
    EXPECT_FALSE(hasMask());
    EXPECT_TRUE(*store() == before);
}

TEST_F(HttpManagerTest, TargetOutlivesASceneChangeUntilItsAnswer) {
    int destroyed = 0;
    Screen* screen = new Screen(&destroyed);
    send(MSG_USER_INFO, screen, false);
    screen->release();  // the screen left the stage; only the request holds it now
    // The scene change runs a frame as well, so the target has to survive on the request's
    // reference alone.
    enterScene(SCENE_FRIEND);
    EXPECT_EQ(destroyed, 0);
    transport->answer(0, Answer::ok(ok("{}")));
    frames(2);
    EXPECT_EQ(destroyed, 1) << "called back on a living object, freed afterwards";

    // Failures release it too.
    Screen* other = new Screen(&destroyed);
    send(MSG_USER_INFO, other, false);
    other->release();
    transport->answer(1, Answer::failure());
    frames(2);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(HttpManagerTest, MalformedAnswersThroughTheChannelKeepTheGameRunning) {
    // Values of the wrong type, missing parts and a number too large for a double (1e400), several
    // of them under a success status so that they get past the status check.
    const std::string bodies[] = {
        "null", "[]", "{}", "\"x\"", R"({"MegSte":10000})", R"({"MegSte":10000,"MegBody":null})",
        R"({"MegSte":10000,"MegBody":[[[]]]})", R"({"MegSte":10000,"MegBody":"text"})",
        R"({"MegSte":10000,"MegBody":{"list":7,"dayList":{},"RoomId":[31]}})", R"({"MegSte":1e400})",
        R"({"MegSte":10001,"ReturnKey":17})", R"({"MegSte":[],"ReturnKey":{"a":1}})",
    };
    size_t k = 0;
    for (const std::string& body : bodies)
        for (int id = 0; id <= 60; ++id) {
            // Message numbers 0 to 60 are cast without asking whether they have a name, so twelve
            // bodies make 732 requests. The request body stays the same, since the answer is what
            // is tested.
            CHttpManager::getInstance()->sendHttpRequest(static_cast<En_Message_ID>(id),
                                                         CMessageCatalogue::createRequest(MSG_USER_INFO), nullptr,
                                                         nullptr, false);
            transport->answer(k++, Answer::ok(body));
        }
    EXPECT_NO_THROW(frames(3));
    // Nothing may stay pending: an answer that can't be used still has to finish its request.
    EXPECT_EQ(CHttpManager::getInstance()->getPendingCount(), 0u);
}

TEST_F(HttpManagerTest, ByDefaultTheShellsMaskAndBoxAreUsed) {
    // Null selects the built-in feedback; this needs the layout and picture folders in the search
    // paths, which the fixture leaves out.
    CHttpManager::getInstance()->setFeedback(nullptr);
    ve::FileUtils::getInstance()->setSearchPaths({"GameConfig", "LayoutRes", "GameFrame", "GameFont", "Resources"});
    send(MSG_HOURSE_LIST, nullptr, true);
    EXPECT_NE(dynamic_cast<CMask*>(scene()->getChildByTag(CHttpManager::kWaitMaskTag)), nullptr);
    transport->answer(0, Answer::failure());
    frames(2);
    EXPECT_FALSE(hasMask());
    auto* failureBox = dynamic_cast<CMessageBox*>(errorBox());
    ASSERT_NE(failureBox, nullptr);
    EXPECT_FALSE(failureBox->hasTwoButtons());

    // The go-to-shop box offers confirm and cancel.
    send(MSG_HOURSE_LIST, nullptr, true);
    // 2803 is used because it offers the shop even while the failure box above is still up; 2804
    // would bring a plain box.
    transport->answer(1, Answer::ok(error("KRV_ERROR_2803")));
    frames(2);
    CMessageBox* shopBox = nullptr;
    // The shop box has no tag to look up, so the children are searched; the tag test passes over
    // the failure box.
    for (ve::Node* c : scene()->getChildren())
        if (c->getTag() == ve::Node::kInvalidTag && dynamic_cast<CMessageBox*>(c)) shopBox = static_cast<CMessageBox*>(c);
    ASSERT_NE(shopBox, nullptr);
    EXPECT_TRUE(shopBox->hasTwoButtons());
    CHttpManager::getInstance()->setFeedback(&feedback);
}

}  // namespace

// The request id a transfer carries; "" without one.
std::string requestIdOf(const ve::HttpTransferOrder& t) {
    // The ": " belongs to the prefix, so a longer header name that begins alike doesn't match.
    const std::string prefix = std::string(CHttpManager::kRequestIdHeader) + ": ";
    for (const std::string& h : t.headers)
        if (h.rfind(prefix, 0) == 0) return h.substr(prefix.size());
    return {};
}

TEST_F(HttpManagerTest, AFailedRequestIsNeverSentAgainByTheChannel) {
    struct Case {
        const char* name;
        Answer answer;
        size_t boxes;
        bool idKept;  // for the player's next try of the same write
    };
    // The id is kept when the server itself gave no answer: the transport failed, or a gateway
    // sent its own page. Then the write may or may not have been carried out. A refusal and a
    // success settle it, so the id is dropped.
    const std::vector<Case> cases = {
        {"the answer was lost: the netlinkfail box", Answer::failure(), 1, true},
        {"the balancer had no server: its page is no answer of the server",
         Answer::ok("<html>503</html>", 503), 0, true},
        {"a refusal is the server's answer", Answer::ok(error("KRV_ERROR_2804")), 1, false},
        {"success", Answer::ok(ok()), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpManager::getInstance()->forgetFailedWrites();
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        feedback.boxes.clear();
        // Clears the mask left by the gateway page and any error box, which would change how 2804
        // is handled.
        scene()->removeAllChildren();
        ve::RefPtr<Screen> screen(new Screen());
        screen->release();
        // A running total of the shared manager, so the difference is compared.
        const int boxesBefore = CHttpManager::getInstance()->getBoxesShown();
        CHttpManager::getInstance()->sendCatalogueRequest(
            MSG_SHOP_BUY, CMessageCatalogue::buildShopBuyRequest(7, 5, 1), screen.get(), &Screen::onCallback,
            &Screen::onFailed);
        ASSERT_EQ(transport->requestCount(), 1u);
        const ve::HttpTransferOrder first = transport->request(0);
        EXPECT_FALSE(requestIdOf(first).empty());
        EXPECT_EQ(first.connectTimeoutSeconds, CHttpManager::kConnectTimeout);
        EXPECT_EQ(first.readTimeoutSeconds, CHttpManager::kReadTimeout);
        EXPECT_EQ(first.totalTimeoutSeconds, CHttpManager::kTotalTimeout);
        EXPECT_FALSE(first.freshConnection);
        transport->answer(0, c.answer);
        // More frames than an answer needs, to give a repeated request time to show up.
        frames(5);
        EXPECT_EQ(transport->requestCount(), 1u);
        EXPECT_EQ(feedback.boxes.size(), c.boxes);
        EXPECT_EQ(CHttpManager::getInstance()->getBoxesShown() - boxesBefore, static_cast<int>(c.boxes));
        EXPECT_EQ(CHttpManager::getInstance()->getPendingCount(), 0u);
        EXPECT_EQ(CHttpManager::getInstance()->getFailedWriteCount(), c.idKept ? 1u : 0u);
        // Picks the lost answer alone: the gateway page keeps its id as well but shows no box.
        if (c.idKept && c.boxes == 1) {
            EXPECT_EQ(feedback.boxes[0].text, CommonFunction::getChineseStringByKey("netlinkfail"));
            EXPECT_FALSE(hasMask());
            EXPECT_EQ(screen->failures, 1);
        }
    }
    CHttpManager::getInstance()->forgetFailedWrites();
}

// The player's next try of a write that got no answer goes under the same id, so the server
// answers it with the stored answer if the first went through; anything else is a new action.
TEST_F(HttpManagerTest, ThePlayersRetryOfAnUnansweredWriteCarriesItsId) {
    // Only the count varies, so an equal count gives an equal body, which is what a retry is
    // recognised by.
    auto buy = [](int count) { return CMessageCatalogue::buildShopBuyRequest(7, 5, count); };
    // Returns the id of the request just sent, which is the last one in the transport.
    auto sendBuy = [&](int count) {
        CHttpManager::getInstance()->sendHttpRequest(MSG_SHOP_BUY, buy(count), nullptr, nullptr, true);
        return requestIdOf(transport->request(transport->requestCount() - 1));
    };
    struct Case {
        const char* name;
        std::vector<Answer> before;  // answers to the earlier sends of one pouch
        int count;                   // pouches in the next send
        bool sameId;
    };
    const std::vector<Case> cases = {
        {"lost, tried again", {Answer::failure()}, 1, true},
        {"lost twice, tried a third time", {Answer::failure(), Answer::failure()}, 1, true},
        {"a gateway's page, tried again", {Answer::ok("<html>504</html>", 504)}, 1, true},
        {"lost, then a different body", {Answer::failure()}, 2, false},
        {"lost, then answered, then bought again", {Answer::failure(), Answer::ok(ok())}, 1, false},
        {"lost, then refused, then bought again",
         {Answer::failure(), Answer::ok(error("KRV_ERROR_2804"))},
         1,
         false},
        {"answered, then bought again", {Answer::ok(ok())}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpManager::getInstance()->forgetFailedWrites();
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        scene()->removeAllChildren();
        std::vector<std::string> ids;
        for (size_t k = 0; k < c.before.size(); ++k) {
            ids.push_back(sendBuy(1));
            transport->answer(k, c.before[k]);
            frames(2);
            scene()->removeAllChildren();
        }
        // Every earlier try of one action went under one id.
        for (const std::string& id : ids) EXPECT_EQ(id, ids.front());
        const std::string next = sendBuy(c.count);
        EXPECT_FALSE(next.empty());
        EXPECT_EQ(next == ids.front(), c.sameId);
        if (c.sameId) {
            EXPECT_EQ(transport->request(transport->requestCount() - 1).body, transport->request(0).body);
        }
        transport->answer(transport->requestCount() - 1, Answer::ok(ok()));
        frames(2);
        // With one pouch the success clears the kept write. With two, the write for one pouch is
        // still unanswered and stays, hence 1.
        EXPECT_EQ(CHttpManager::getInstance()->getFailedWriteCount(), c.count == 1 ? 0u : 1u);
    }
    CHttpManager::getInstance()->forgetFailedWrites();
}

TEST_F(HttpManagerTest, UnansweredWritesAreKeptForAWhileAndAFew) {
    CHttpManager::getInstance()->forgetFailedWrites();
    // Sends, fails the request and returns the id it went under, without asking for a mask.
    auto lose = [&](int count) {
        CHttpManager::getInstance()->sendHttpRequest(
            MSG_SHOP_BUY, CMessageCatalogue::buildShopBuyRequest(7, 5, count), nullptr, nullptr, false);
        const size_t k = transport->requestCount() - 1;
        transport->answer(k, Answer::failure());
        frames(2);
        return requestIdOf(transport->request(k));
    };
    // A different write of the same kind, a read and a write of another kind keep their own.
    const std::string one = lose(1);
    const std::string signIn = [&] {
        CHttpManager::getInstance()->sendHttpRequest(
            MSG_SIGN, CMessageCatalogue::buildUserRequest(MSG_SIGN, 7), nullptr, nullptr, false);
        transport->answer(transport->requestCount() - 1, Answer::failure());
        frames(2);
        return requestIdOf(transport->request(transport->requestCount() - 1));
    }();
    EXPECT_NE(one, signIn);
    // The repeat finds the kept write and reuses its id, and it doesn't add a second entry: the
    // count stays at two, one purchase and one sign-in.
    EXPECT_EQ(lose(1), one);
    EXPECT_EQ(CHttpManager::getInstance()->getFailedWriteCount(), 2u);
    // At most a few: the oldest goes first.
    for (int count = 2; count < 2 + static_cast<int>(CHttpManager::kFailedWritesKept); ++count) lose(count);
    EXPECT_EQ(CHttpManager::getInstance()->getFailedWriteCount(), CHttpManager::kFailedWritesKept);
    // The loop added kFailedWritesKept new purchases, counts 2 and up, enough to push out both
    // older entries, so one pouch counts as a new action.
    EXPECT_NE(lose(1), one);
    // For a while: a try after kFailedWriteSeconds is a new action.
    const std::string three = lose(3);
    ve::Clock::advanceTestClock(CHttpManager::kFailedWriteSeconds - 1);
    EXPECT_EQ(lose(3), three);
    // Counted from the latest failure, so the limit is passed even if that failure started the
    // time again.
    ve::Clock::advanceTestClock(CHttpManager::kFailedWriteSeconds + 1);
    EXPECT_NE(lose(3), three);
    CHttpManager::getInstance()->forgetFailedWrites();
}

TEST_F(HttpManagerTest, WhatCarriesARequestId) {
    struct Case {
        En_Message_ID id;
        bool carriesId;
    };
    // The message id alone decides, as the body is built the same way for all rows. Reads, login,
    // registration and the keep-alive go without an id; purchases, item use, sign-in and the game
    // result carry one.
    const Case cases[] = {
        {MSG_USER_INFO, false},     {MSG_HOURSE_LIST, false}, {MSG_SHOP_BUY, true},
        {MSG_BAG_ITEM_USE, true},   {MSG_SIGN, true},         {MSG_GAME_OVER_CALC, true},
        {MSG_SHOP_PLANE_BUY, true}, {MSG_LOGIN, false},       {MSG_FAST_REGISTER, false},
        {MSG_HEARTBEAT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        CHttpManager::getInstance()->sendHttpRequest(c.id, CMessageCatalogue::buildUserRequest(c.id, 7), nullptr,
                                                     nullptr, false);
        EXPECT_EQ(!requestIdOf(transport->request(0)).empty(), c.carriesId);
        if (!c.carriesId) {
            EXPECT_TRUE(transport->request(0).headers.empty());
        }
        transport->answer(0, Answer::failure());
        frames(2);
        EXPECT_EQ(transport->requestCount(), 1u);
        EXPECT_EQ(CHttpManager::getInstance()->getPendingCount(), 0u);
        // Only a write keeps its id for a retry.
        EXPECT_EQ(CHttpManager::getInstance()->getFailedWriteCount(), c.carriesId ? 1u : 0u);
        CHttpManager::getInstance()->forgetFailedWrites();
    }
    // Each player action has an id of its own; [0-9a-f-], as the server takes them.
    const std::string a = CHttpManager::newRequestId(), b = CHttpManager::newRequestId();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_LE(a.size(), 64u);
}
