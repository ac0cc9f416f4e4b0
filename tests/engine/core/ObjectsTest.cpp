/*
 * Checks three core services: the autorelease pool, the random generator and the notification
 * centre. Time moves only through director steps on the test clock, which makes seeding from the
 * clock repeatable. The notification tests register member functions of a listener node, post
 * names to them and compare what was heard.
 */
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/Node.h"
#include "engine/core/NotificationCenter.h"
#include "engine/core/Random.h"

namespace ve {
namespace {

class ObjectsTest : public test::CoreTest {};

TEST_F(ObjectsTest, CreateReturnsAnAutoreleasedObjectFreedAtTheEndOfTheFrame) {
    auto* n = Node::create();
    EXPECT_TRUE(AutoreleasePool::getInstance()->contains(n));
    // The pool and this pointer now hold one reference each; the step drops the pool's and leaves
    // a count of 1.
    RefPtr<Node> held(n);
    director()->step(0.1f);
    EXPECT_EQ(n->getReferenceCount(), 1u);
    EXPECT_FALSE(AutoreleasePool::getInstance()->contains(n));
}

TEST_F(ObjectsTest, RandomSeededFromTheClockRepeatsWithinTheSameSecond) {
    Random::seedWithTime();
    long a = Random::next();
    // Seeding works in whole seconds. After 0.5 s the seed is unchanged; the next step makes it
    // 1.1 s in total and crosses into a new second.
    director()->step(0.5f);
    Random::seedWithTime();
    EXPECT_EQ(Random::next(), a);  // same second
    director()->step(0.6f);
    Random::seedWithTime();
    long b = Random::next();
    Random::seed(static_cast<long>(Clock::nowSeconds()));
    EXPECT_EQ(Random::next(), b);
    // A zero or negative bound yields 0 instead of a division by zero or a negative result.
    EXPECT_EQ(Random::below(0), 0);
    EXPECT_EQ(Random::below(-3), 0);
    for (int i = 0; i < 100; ++i) {
        long r = Random::below(6);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 6);
    }
}

class Listener : public Node {
public:
    static Listener* create() { return createAutoreleased<Listener>(); }
    void heard(Ref* obj) { got.push_back(obj); }
    // Drops this listener's observers under whatever name while a post may still be running
    // through them.
    void unsubscribe(Ref*) {
        ++unsubscribeCalls;
        NotificationCenter::getInstance()->removeAllObservers(this);
    }
    std::vector<Ref*> got;
    int unsubscribeCalls = 0;
};

class NotificationTest : public test::CoreTest {
protected:
    NotificationCenter* nc() { return NotificationCenter::getInstance(); }
    // The centre is a singleton, so an observer left behind would carry over into the next test.
    // The count is taken before the base class tears down.
    void TearDown() override {
        EXPECT_EQ(nc()->getObserverCount(), 0u);
        CoreTest::TearDown();
    }
};

TEST_F(NotificationTest, ObserversHearTheirNameWithTheObject) {
    RefPtr<Listener> a(Listener::create()), b(Listener::create());
    RefPtr<Node> obj(Node::create());
    nc()->addObserver(a.get(), &Listener::heard, "activeAgain");
    nc()->addObserver(a.get(), &Listener::heard, "activeAgain");  // no duplicate
    nc()->addObserver(b.get(), &Listener::heard, "other");
    nc()->postNotification("activeAgain");
    nc()->postNotification("activeAgain", obj.get());
    // A post without an object delivers null. Had the second registration counted, there would be
    // four entries here.
    EXPECT_EQ(a->got, (std::vector<Ref*>{nullptr, obj.get()}));
    EXPECT_TRUE(b->got.empty());
    nc()->removeObserver(a.get(), "activeAgain");
    nc()->removeObserver(a.get(), "activeAgain");  // twice: nothing
    nc()->postNotification("activeAgain");
    EXPECT_EQ(a->got.size(), 2u);
    EXPECT_EQ(nc()->removeAllObservers(b.get()), 1);
}

TEST_F(NotificationTest, ObserverFilteredByObject) {
    RefPtr<Listener> a(Listener::create());
    RefPtr<Node> mine(Node::create()), theirs(Node::create());
    // Passing an object narrows the registration: posts of "n" that carry another object are not
    // delivered.
    nc()->addObserver(a.get(), &Listener::heard, "n", mine.get());
    nc()->postNotification("n", theirs.get());
    nc()->postNotification("n", mine.get());
    EXPECT_EQ(a->got, std::vector<Ref*>{mine.get()});
    nc()->removeAllObservers(a.get());
}

TEST_F(NotificationTest, RemovalDuringAPostAndDestroyedObservers) {
    RefPtr<Listener> first(Listener::create()), second(Listener::create());
    nc()->addObserver(first.get(), &Listener::unsubscribe, "n");
    nc()->addObserver(second.get(), &Listener::unsubscribe, "n");
    nc()->addObserver(first.get(), &Listener::heard, "n");  // removed by first's unsubscribe
    nc()->postNotification("n");
    EXPECT_EQ(first->unsubscribeCalls, 1);
    EXPECT_EQ(second->unsubscribeCalls, 1);
    EXPECT_TRUE(first->got.empty());

    // A node destroyed without unsubscribing is dropped, not called.
    {
        // Only the pool owns this node, as the centre takes no reference. The step destroys it, so
        // the pointer must not be used afterwards.
        auto* gone = Listener::create();
        nc()->addObserver(gone, &Listener::heard, "n");
        director()->step(0);
    }
    EXPECT_EQ(nc()->getObserverCount(), 0u);
    nc()->postNotification("n");
}

}  // namespace
}  // namespace ve
