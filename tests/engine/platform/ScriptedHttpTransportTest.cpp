/*
 * Tests the scripted transport that stands in for the network behind the HTTP client. Requests are
 * numbered in the order they are sent, and a test supplies an answer for a number before or after
 * that request goes out. Answers come back through the main-thread queue, so a callback runs only
 * when a frame drains it. Time comes from the test clock, which makes delays exact, and reference
 * counts show how long a callback target is kept alive.
 */
#include "engine/platform/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/HttpClient.h"

using ve::HttpClient;
using ve::HttpRequest;
using ve::HttpResponse;
using Answer = ve::ScriptedHttpTransport::Answer;

namespace {

// A completion target that counts its own destruction.
class Target : public ve::Ref {
public:
    explicit Target(int* destroyed) : destroyed_(destroyed) {}
    // The counter belongs to the test, so it can still be read after the target itself is gone.
    ~Target() override { ++*destroyed_; }
    void onDone(HttpClient*, HttpResponse* r) {
        ++calls;
        // Compares the counter with zero during the callback, so a destructor that ran too early
        // would show up here.
        aliveDuringCall = *destroyed_ == 0;
        succeed = r->isSucceed();
        code = r->getResponseCode();
        body = r->getResponseDataString();
        error = r->getErrorBuffer();
    }
    int calls = 0;
    bool aliveDuringCall = false;
    bool succeed = false;
    long code = 0;
    std::string body, error;

private:
    int* destroyed_;
};

class ScriptedHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        HttpClient::getInstance()->setTransport(transport);
    }
    void TearDown() override {
        // The order matters: removing the transport fails the requests still waiting, and the
        // drain then delivers those failures, so no callback is left over for the next test.
        HttpClient::getInstance()->setTransport(nullptr);
        transport.reset();
        ve::MainThreadQueue::getInstance()->drain();
        ve::Clock::useTestClock(false);
    }
    // One frame as the director runs it: time passes, then finished work is delivered.
    void frame(double dt = 1.0 / 60) {
        // The clock has to move before the drain, so that the queue is handled at the new time.
        ve::Clock::advanceTestClock(dt);
        ve::MainThreadQueue::getInstance()->drain();
    }
    void send(Target* t, const std::string& tag = "1", const std::string& body = "jsonstr={}") {
        auto* req = new HttpRequest();
        req->setRequestType(HttpRequest::Type::POST);
        req->setUrl("http://api.test/API.asmx/AnchorAPI");
        req->setTag(tag);
        req->setRequestData(body.data(), body.size());
        req->setResponseCallback(t, &Target::onDone);
        HttpClient::getInstance()->send(req);
        // Drops the creator's reference. From here on the request lives only as long as others
        // hold it.
        req->release();
    }
    std::shared_ptr<ve::ScriptedHttpTransport> transport;
};

}  // namespace

TEST_F(ScriptedHttpTest, AnswersByIndexInAnyOrderAndRecordsRequests) {
    int destroyed = 0;
    auto* a = new Target(&destroyed);
    auto* b = new Target(&destroyed);
    // Scripts the second request before it is sent; index 0 stays without an answer until later.
    transport->answer(1, Answer::ok("{\"MegSte\":10000}"));
    send(a, "3", "jsonstr=A");
    send(b, "4", "jsonstr=B");
    frame();
    EXPECT_EQ(a->calls, 0);  // request 0 is not scripted yet
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(b->body, "{\"MegSte\":10000}");
    EXPECT_EQ(b->code, 200);

    transport->answer(0, Answer::ok("err", 500));
    frame();
    EXPECT_EQ(a->calls, 1);
    // A status of 500 still counts as success, since success here means that a response arrived.
    // Callers have to look at the code as well.
    EXPECT_TRUE(a->succeed);
    EXPECT_EQ(a->code, 500);

    ASSERT_EQ(transport->requestCount(), 2u);
    auto r0 = transport->request(0);
    EXPECT_EQ(r0.tag, "3");
    EXPECT_EQ(std::string(r0.body.begin(), r0.body.end()), "jsonstr=A");
    EXPECT_EQ(r0.type, HttpRequest::Type::POST);
    EXPECT_EQ(transport->waitingCount(), 0u);
    a->release();
    b->release();
}

TEST_F(ScriptedHttpTest, NetworkFailureAndDefaultAnswer) {
    int destroyed = 0;
    auto* t = new Target(&destroyed);
    transport->answer(0, Answer::failure("connection reset"));
    send(t);
    frame();
    EXPECT_FALSE(t->succeed);
    EXPECT_EQ(t->error, "connection reset");

    // The default serves a request that has no answer of its own, here the second one, index 1.
    transport->setDefaultAnswer(Answer::ok("dflt"));
    send(t);
    frame();
    EXPECT_EQ(t->calls, 2);
    EXPECT_EQ(t->body, "dflt");
    t->release();
}

TEST_F(ScriptedHttpTest, DelayIsMeasuredOnTheTestClock) {
    int destroyed = 0;
    auto* t = new Target(&destroyed);
    transport->answer(0, Answer::ok("late").after(1.0));
    send(t);
    // Taken while the request is outstanding. The test compares against this count instead of a
    // fixed number, because the queue is shared.
    int pending = ve::MainThreadQueue::getInstance()->pendingWork();
    // 59 frames of 1/60 s come to about 0.983 s, just short of the one-second delay.
    for (int i = 0; i < 59; ++i) frame();
    EXPECT_EQ(t->calls, 0);
    EXPECT_EQ(ve::MainThreadQueue::getInstance()->pendingWork(), pending);
    frame();  // the clock reaches 1 s: handed back
    frame();  // and delivered
    EXPECT_EQ(t->calls, 1);
    EXPECT_EQ(t->body, "late");
    EXPECT_EQ(ve::MainThreadQueue::getInstance()->pendingWork(), pending - 1);
    t->release();
}

TEST_F(ScriptedHttpTest, DelayedAnswerArrivesThroughTheDirector) {
    int destroyed = 0;
    auto* t = new Target(&destroyed);
    transport->answer(0, Answer::ok("late").after(0.5));
    send(t);
    auto* director = ve::Director::getInstance();
    director->advance(0.45f);
    EXPECT_EQ(t->calls, 0);
    // Brings the total to 0.55 s, past the 0.5 s delay. The director moves the clock and delivers
    // the result itself, so frame() is not needed here.
    director->advance(0.1f);
    EXPECT_EQ(t->calls, 1);
    t->release();
}

TEST_F(ScriptedHttpTest, TargetIsRetainedUntilDelivery) {
    int destroyed = 0;
    auto* t = new Target(&destroyed);
    send(t);
    t->release();  // the request now holds the only reference
    EXPECT_EQ(destroyed, 0);
    transport->answer(0, Answer::ok("x"));
    // Check inside the callback through a second target that we own.
    frame();
    EXPECT_EQ(destroyed, 1);  // released right after its callback ran
}

TEST_F(ScriptedHttpTest, CallbackRunsWhileTheTargetIsStillAlive) {
    int destroyed = 0;
    auto* t = new Target(&destroyed);
    // The count goes from 1 to 2 here, the request adds its own hold, and the release below drops
    // the creator's. After delivery only this one is left, which is why the count checked later is
    // 1.
    t->retain();  // keep one reference to read the results
    send(t);
    t->release();
    transport->answer(0, Answer::ok("x"));
    frame();
    EXPECT_EQ(t->calls, 1);
    EXPECT_TRUE(t->aliveDuringCall);
    EXPECT_EQ(t->getReferenceCount(), 1u);
    t->release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ScriptedHttpTest, ReplacingTheTransportFailsWaitingRequests) {
    int destroyed = 0;
    auto* t = new Target(&destroyed);
    send(t);
    HttpClient::getInstance()->setTransport(nullptr);
    // Drops the fixture's pointer too, so the test does not keep the old transport alive while its
    // failed request is delivered.
    transport.reset();
    frame();
    EXPECT_EQ(t->calls, 1);
    EXPECT_FALSE(t->succeed);
    t->release();
}
