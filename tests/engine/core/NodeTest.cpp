/*
 * Checks nodes in a scene graph: draw order, child lookup and removal, coordinate conversion,
 * opacity and colour cascading, stage entry and exit, and reference ownership. Nodes come from
 * create() autoreleased, so raw pointers stay usable until a director step drains the pool. Tests
 * that step the director therefore give their nodes an owner first or create them afterwards.
 */
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/Renderer.h"
#include "engine/core/Scene.h"

namespace ve {
namespace {

// Logs its name when drawn, so that a visit can be compared with an expected order. The log is
// borrowed and must outlive the last draw.
class Named : public Node {
public:
    static Named* create(std::string n, std::vector<std::string>* log) {
        auto* x = createAutoreleased<Named>();
        x->setName(n);
        x->log = log;
        return x;
    }
    // Uses neither argument, which lets the test visit with a null renderer.
    void draw(Renderer*, const AffineTransform&) override { log->push_back(getName()); }
    std::vector<std::string>* log = nullptr;
};

class NodeTest : public test::CoreTest {};

TEST_F(NodeTest, ChildrenVisitInZOrderTiesInInsertionOrderNegativeBeforeParent) {
    std::vector<std::string> log;
    auto* root = Named::create("root", &log);
    root->addChild(Named::create("z1a", &log), 1);
    root->addChild(Named::create("zm1", &log), -1);
    root->addChild(Named::create("z0", &log));
    root->addChild(Named::create("z1b", &log), 1);
    auto* moved = Named::create("moved", &log);
    root->addChild(moved, 5);
    moved->setLocalZOrder(1);  // re-ordering counts as the latest insertion
    auto* hidden = Named::create("hidden", &log);
    hidden->addChild(Named::create("hidden.child", &log));
    // Hiding a node cuts off its subtree: hidden.child is not hidden itself, yet it must stay out
    // of the log too.
    hidden->setVisible(false);
    root->addChild(hidden, 2);
    root->visit(nullptr, AffineTransform::identity());
    EXPECT_EQ(log, (std::vector<std::string>{"zm1", "root", "z0", "z1a", "z1b", "moved"}));
}

TEST_F(NodeTest, TagsNamesAndRemoval) {
    auto* root = Node::create();
    auto* a = Node::create();
    auto* b = Node::create();
    root->addChild(a, 0, 7);
    b->setName("bee");
    root->addChild(b);
    EXPECT_EQ(root->getChildByTag(7), a);
    EXPECT_EQ(root->getChildByName("bee"), b);
    EXPECT_EQ(root->getChildByTag(99), nullptr);

    auto* stranger = Node::create();
    root->removeChild(stranger);  // not a child: nothing
    root->removeChild(nullptr);
    root->removeChildByTag(1234);
    EXPECT_EQ(root->getChildrenCount(), 2u);

    // a keeps its place and is not added twice; root must not become its own child, which would
    // make a cycle.
    root->addChild(a);  // already has a parent: ignored
    root->addChild(root);
    EXPECT_EQ(root->getChildrenCount(), 2u);

    root->removeChildByTag(7);
    EXPECT_EQ(a->getParent(), nullptr);
    b->removeFromParent();
    EXPECT_EQ(root->getChildrenCount(), 0u);
    b->removeFromParent();  // no parent: nothing
}

TEST_F(NodeTest, TransformsAnchorsAndConversions) {
    auto* parent = Node::create();
    parent->setPosition(100, 200);
    parent->setScale(2);
    auto* child = Node::create();
    child->setContentSize({40, 20});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    parent->addChild(child);

    // The anchor sits at (20, 10) inside the 40x20 child, so the box starts at (10 - 20, 10 - 10).
    // That corner maps to the world as 100 + 2 * -10 = 80 and 200 + 2 * 0 = 200.
    EXPECT_EQ(child->getBoundingBox(), Rect(-10, 0, 40, 20));
    EXPECT_EQ(child->convertToWorldSpace({0, 0}), Vec2(80, 200));
    EXPECT_EQ(child->convertToNodeSpace({120, 220}), Vec2(20, 10));  // the anchor
    EXPECT_EQ(child->convertToWorldSpaceAR({0, 0}), Vec2(120, 220));

    child->setRotation(90);  // clockwise: +x turns to -y
    // The offset (10, 0) from the anchor turns to (0, -10), which is (10, 0) in the parent and
    // (120, 200) in the world.
    Vec2 p = child->convertToWorldSpaceAR({10, 0});
    EXPECT_NEAR(p.x, 120, 1e-4);
    EXPECT_NEAR(p.y, 200, 1e-4);
    Vec2 back = child->convertToNodeSpaceAR(p);
    EXPECT_NEAR(back.x, 10, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);

    // Position now places the box's corner instead of its anchor point, so the box starts at (10,
    // 10).
    child->setIgnoreAnchorPointForPosition(true);
    child->setRotation(0);
    EXPECT_EQ(child->getBoundingBox(), Rect(10, 10, 40, 20));
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhenEnabled) {
    auto* parent = Node::create();
    auto* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    parent->setColor({255, 0, 128});
    child->setOpacity(255);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 255, 255}));
    // Switching the cascade on updates the existing child at once, from parent values that were
    // set earlier.
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 0, 128}));
    child->setOpacity(128);
    // Both opacities multiply: 128 * 128 / 255 is about 64.25, stored as 64.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
}

TEST_F(NodeTest, EnterAndExitAreRecursiveAndTrackRunning) {
    auto* scene = Scene::create();
    director()->runWithScene(scene);
    director()->step(0);
    auto* child = Node::create();
    auto* grandchild = Node::create();
    child->addChild(grandchild);
    scene->addChild(child);
    EXPECT_TRUE(grandchild->isRunning());
    auto* late = Node::create();
    grandchild->addChild(late);
    EXPECT_TRUE(late->isRunning());
    child->removeFromParent();
    EXPECT_FALSE(grandchild->isRunning());
    EXPECT_FALSE(late->isRunning());
}

TEST_F(NodeTest, ParentRetainsChildrenAndUserObject) {
    auto* parent = Node::create();
    auto* child = Node::create();
    auto* obj = Node::create();
    parent->addChild(child);
    parent->setUserObject(obj);
    // Without this reference the drain below would destroy the parent and, with it, the objects it
    // holds.
    parent->retain();
    director()->step(0);  // pool drained: only the parent's references remain
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    // Keeps the child alive past its parent, so its count and its cleared parent pointer can be
    // read.
    child->retain();
    parent->release();  // destroys the parent, which lets go of its child
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_EQ(child->getParent(), nullptr);
    child->release();
}

}  // namespace
}  // namespace ve
