/*
 * Opens the daily sign-in card over a bare scene and checks its layout, its marks and its reaction
 * to touches. The card's content comes from the shared store, so the day list and the progress are
 * filled in before it is created. Parts are found by name or tag among the card's children and
 * matched to day cells by position. A touch on today's cell sends one sign request; success
 * updates the store and checks the cell, while an error leaves both as they were. Tests that open
 * several cards reset the director between them.
 */
#include <string>
#include <vector>

#include "../GameStage.h"
#include "app/CSceneManager.h"
#include "daily/CSignLayer.h"
#include "engine/core/Scene.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutReader.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "net/CHttpManager.h"

namespace {

using namespace gametest;

// The sign request has to carry this id as its Krvos value.
constexpr int kUser = 1001;

// The card over a bare scene, from a store holding `days` days and the given progress.
class CSignLayerTest : public GameStage {
protected:
    // Clearing the list first lets a test call this several times without days piling up; with
    // `days` at 0 it stays empty. Day ids start at 1 although cells are indexed from 0, and no
    // reward amount is set, so a test that wants one adds it later.
    CSignLayer* open(int days, int signNumber, bool signedToday) {
        store()->getUserInfoData()->UserID = kUser;
        std::vector<stSignData>* list = store()->getSignData();
        list->clear();
        for (int d = 1; d <= days; ++d) list->push_back({.DayId = d, .RewardType = 1, .RewardImg = "qd_gold.png"});
        *store()->getSignInfo() = {.SignNumber = signNumber, .bSignToday = signedToday};
        ve::Scene* scene = ve::Scene::create();
        CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_MAIN);
        CSignLayer* card = CSignLayer::create();
        scene->addChild(card);
        kept_ = card;  // closing removes it from the scene
        frames(1);
        return card;
    }
    ve::RefPtr<CSignLayer> kept_;
    // Only direct children are searched. Callers use `.at(0)`, which throws when nothing matches,
    // so a missing part fails the test instead of reading past the end.
    static std::vector<ve::Node*> named(ve::Node* parent, const char* name) {
        std::vector<ve::Node*> out;
        for (ve::Node* c : parent->getChildren())
            if (c->getName() == name) out.push_back(c);
        return out;
    }
    // Which cells carry a dimming layer / a check mark, by day.
    static std::vector<bool> marked(CSignLayer* card, const char* name, float lift) {
        // The marks are siblings of the cells, not their children, so they are paired by place: a
        // mark belongs to the cell whose position, raised by `lift`, equals its own exactly.
        std::vector<bool> out;
        for (ve::Sprite* cell : card->getCells()) {
            bool hit = false;
            for (ve::Node* m : named(card, name))
                hit = hit || m->getPosition() == cell->getPosition() + ve::Vec2(0, lift);
            out.push_back(hit);
        }
        return out;
    }
    // Counts by message tag, so other requests cannot disturb the checks that a day is signed only
    // once.
    size_t signRequests() const {
        size_t n = 0;
        for (size_t k = 0; k < transport->requestCount(); ++k) n += transport->request(k).tag == std::to_string(MSG_SIGN);
        return n;
    }
    // Uses the node's position as the screen point, which fits the card's direct children as long
    // as the card sits at the origin. A node nested deeper would need converting first.
    void tapNode(const ve::Node* n) { tap(n->getPositionX(), n->getPositionY()); }
};

TEST_F(CSignLayerTest, ThirtyOneDaysUseTheTallCardShiftedUp) {
    struct Case {
        int days;
        float height;
        float shift;
        size_t rows;
    };
    // Five cells make a row: 31 days need seven, while 30 and 28 both need six. The seventh row
    // makes the card 100 taller, and its contents move up by half of that.
    for (const Case& c : {Case{31, 770, 50, 7}, Case{30, 670, 0, 6}, Case{28, 670, 0, 6}}) {
        SCOPED_TRACE(c.days);
        CSignLayer* card = open(c.days, 0, false);
        auto* back = dynamic_cast<ve::Scale9Sprite*>(named(card, CSignLayer::kBackgroundName).at(0));
        EXPECT_EQ(back->getContentSize(), ve::Size(530, c.height));
        EXPECT_EQ(back->getPosition(), ve::Vec2(320, 480));
        EXPECT_EQ(named(card, CSignLayer::kTitleName).at(0)->getPosition(), ve::Vec2(320, 782 + c.shift));
        ve::Node* close = card->getChildByTag(CSignLayer::kCloseTag);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->getPosition(), ve::Vec2(570, 782 + c.shift));
        EXPECT_EQ(close->getLocalZOrder(), 1);

        std::vector<ve::Sprite*> cells = card->getCells();
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.days));
        const ve::Size cell = cells[0]->getContentSize();
        // Index 7 falls in column 7 % 5 = 2 and row 7 / 5 = 1, so it sits two cell widths right of
        // 124 and one cell height below 698, plus the shift.
        for (size_t o = 0; o < cells.size(); ++o)
            EXPECT_EQ(cells[o]->getPosition(), ve::Vec2((o % 5) * cell.width + 124, 698 - (o / 5) * cell.height + c.shift)) << o;
        EXPECT_EQ(cells.back()->getPositionY(), 698 - (c.rows - 1) * cell.height + c.shift);
        // The reward picture sits in the middle of its cell.
        ASSERT_EQ(cells[0]->getChildren().size(), 1u);
        EXPECT_EQ(cells[0]->getChildren()[0]->getPosition(), ve::Vec2(cell.width / 2, cell.height / 2));
        director()->reset();
    }
}

// The card opens over the main map: even the tall one, its title ribbon and its close mark stay
// below the map's top bar.
TEST_F(CSignLayerTest, TheTallCardStaysBelowTheMapsTopBar) {
    ve::RefPtr<ve::Widget> map(ve::LayoutReader::widgetFromFile("VesmoraProject_5.ExportJson"));
    ASSERT_NE(map, nullptr);
    auto* bar = dynamic_cast<ve::ImageView*>(map->seekWidgetByName("Image_topbar"));
    ASSERT_NE(bar, nullptr);
    // The bar's local origin is its lower left corner, so its world y is the lower edge that the
    // card must not reach.
    const float barBottom = bar->convertToWorldSpace(ve::Vec2(0, 0)).y;
    CSignLayer* card = open(31, 0, false);
    for (const char* name : {CSignLayer::kBackgroundName, CSignLayer::kTitleName, CSignLayer::kCloseName}) {
        ve::Node* n = named(card, name).at(0);
        // The part of the height above the anchor is added to y. A centred node 770 high at y 480
        // ends at 480 + 385 = 865.
        const float top = n->getPositionY() + n->getContentSize().height * (1 - n->getAnchorPoint().y);
        EXPECT_LT(top, barBottom) << name;
    }
}

TEST_F(CSignLayerTest, MarksFollowTheProgressAndTodaysFlag) {
    struct Case {
        int signNumber;
        bool today;
        std::vector<bool> dim, check;  // days 0..6
        int current;
    };
    // Dimming starts at index `signNumber` when today is signed and one later when it is not, so
    // today's open cell stays bright. Check marks cover the indexes below `signNumber`, and only
    // on a signed day. The current cell is index `signNumber`, held at the last one: 7 and 9 both
    // give 6 for seven days.
    const std::vector<Case> cases = {
        {3, false, {0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, 3},
        {3, true, {0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 0, 0}, 3},
        {0, false, {0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, 0},
        {7, false, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 6},  // at the number of days
        {9, true, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}, 6},   // above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signNumber << (c.today ? " signed today" : " not signed today"));
        CSignLayer* card = open(7, c.signNumber, c.today);
        EXPECT_EQ(marked(card, CSignLayer::kDimName, 0), c.dim);
        EXPECT_EQ(marked(card, CSignLayer::kCheckName, CSignLayer::kCheckLift), c.check);
        EXPECT_EQ(card->getCurrentCell(), card->getCells()[static_cast<size_t>(c.current)]);
        for (ve::Node* d : named(card, CSignLayer::kDimName)) {
            EXPECT_EQ(d->getContentSize(), card->getCells()[0]->getContentSize());
            EXPECT_EQ(d->getAnchorPoint(), ve::Vec2(0.5f, 0.5f));
            // Equal position and size cover the cell only if the layer is placed by its centre. If
            // it ignored its anchor, its corner would land on the cell's centre.
            EXPECT_FALSE(d->isIgnoreAnchorPointForPosition());
        }
        director()->reset();
    }
}

// Each cell names its day and, when the server gives one, its amount; today glows until signed.
TEST_F(CSignLayerTest, CellsShowTheirDayAndAmountAndTodayGlows) {
    CSignLayer* card = open(3, 1, false);
    std::vector<stSignData>* list = store()->getSignData();
    (*list)[0].RewardHowMach = 600;
    (*list)[2].RewardHowMach = 2;
    // The first card was created before the amounts were set, so a second one is built from the
    // changed list.
    card->removeFromParent();
    card = CSignLayer::create();
    director()->getRunningScene()->addChild(card);
    kept_ = card;
    frames(1);

    struct Case {
        size_t day;
        const char* dayText;
        const char* amount;  // "" when none
    };
    const std::vector<ve::Sprite*> cells = card->getCells();
    for (const Case& c : {Case{0, "第1天", "×600"}, Case{1, "第2天", ""}, Case{2, "第3天", "×2"}}) {
        SCOPED_TRACE(c.dayText);
        const ve::Vec2 at = cells.at(c.day)->getPosition();
        std::string dayText, amount;
        // A label belongs to a cell when it has the same x and lies above it, and an amount when
        // it lies below. This works because three days fill a single row; with more rows, cells of
        // one column would match each other's labels.
        for (ve::Node* n : named(card, CSignLayer::kDayName))
            if (n->getPositionX() == at.x && n->getPositionY() > at.y) dayText = dynamic_cast<ve::Label*>(n)->getString();
        for (ve::Node* n : named(card, CSignLayer::kAmountName))
            if (n->getPositionX() == at.x && n->getPositionY() < at.y) amount = dynamic_cast<ve::Label*>(n)->getString();
        EXPECT_EQ(dayText, c.dayText);
        EXPECT_EQ(amount, c.amount);
    }
    // The veil covers the map under the card.
    ASSERT_EQ(named(card, CSignLayer::kVeilName).size(), 1u);
    EXPECT_EQ(named(card, CSignLayer::kVeilName)[0]->getContentSize(), ve::Size(640, 960));

    ASSERT_EQ(named(card, CSignLayer::kGlowName).size(), 1u);
    EXPECT_EQ(named(card, CSignLayer::kGlowName)[0]->getPosition(), card->getCurrentCell()->getPosition());
    tapNode(card->getCurrentCell());
    // The glow must go as soon as the sign succeeds, on the same card. The last check opens a new
    // card on a day already signed.
    transport->answer(0, Answer::ok(ok(R"({"SignNumber":2})")));
    frames(2);
    EXPECT_TRUE(named(card, CSignLayer::kGlowName).empty());
    director()->reset();
    EXPECT_TRUE(named(open(3, 1, true), CSignLayer::kGlowName).empty()) << "no glow on a signed day";
}

TEST_F(CSignLayerTest, TouchingTodaySignsOnceAndChecksTheCell) {
    // Three days signed and today still open make index 3 the current cell, with 4 a later day and
    // 2 an earlier one.
    CSignLayer* card = open(30, 3, false);
    ve::Sprite* today = card->getCurrentCell();
    tapNode(card->getCells()[4]);  // a later day
    tapNode(card->getCells()[2]);  // an earlier one
    EXPECT_EQ(signRequests(), 0u);

    tapNode(today);
    ASSERT_EQ(signRequests(), 1u);
    // No answer has come yet, so the card itself must hold back a second request; the store still
    // says unsigned.
    tapNode(today);
    EXPECT_EQ(signRequests(), 1u) << "the first sign is still pending";
    EXPECT_EQ(sent(0)["key"], "KRV_00001128");
    EXPECT_EQ(sent(0)["value"]["Krvos"], std::to_string(kUser));
    transport->answer(0, Answer::ok(ok(R"({"SignNumber":4,"RewardType":1,"RewardHowMach":600})")));
    frames(2);
    EXPECT_TRUE(store()->getSignInfo()->bSignToday);
    EXPECT_EQ(store()->getSignInfo()->SignNumber, 4);
    ASSERT_EQ(named(today, CSignLayer::kCheckName).size(), 1u);
    // Unlike the marks made when a card opens, this one is a child of the cell, so its place is
    // measured from the cell's corner: the middle, raised by 12.
    EXPECT_EQ(named(today, CSignLayer::kCheckName)[0]->getPosition(),
              ve::Vec2(today->getContentSize().width * 0.5f, today->getContentSize().height * 0.5f + 12));

    tapNode(today);
    EXPECT_EQ(signRequests(), 1u) << "today is signed now";
}

TEST_F(CSignLayerTest, AFailedSignLeavesTheDayTouchable) {
    // Asks for real message boxes, because the box has to be in the scene to catch the touch
    // below.
    feedback.realBoxes = true;
    CSignLayer* card = open(31, 3, false);
    tapNode(card->getCurrentCell());
    transport->answer(0, Answer::ok(error("KRV_ERROR_1004")));
    frames(2);
    EXPECT_FALSE(store()->getSignInfo()->bSignToday);
    EXPECT_EQ(store()->getSignInfo()->SignNumber, 3);
    EXPECT_TRUE(named(card->getCurrentCell(), CSignLayer::kCheckName).empty());

    // The error box above the card takes the touch first; closing it lets the card sign again.
    ve::Scene* scene = director()->getRunningScene();
    auto* box = dynamic_cast<CMessageBox*>(scene->getChildByTag(CHttpManager::kErrorBoxTag));
    ASSERT_NE(box, nullptr);
    // The request count stays at 1 because the box takes this touch; the same touch after the box
    // is removed sends the second request.
    tapNode(card->getCurrentCell());
    EXPECT_EQ(transport->requestCount(), 1u);
    box->removeFromParent();
    frames(1);
    tapNode(card->getCurrentCell());
    EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(CSignLayerTest, TheCardTakesEveryTouchAndCloses) {
    struct Case {
        int days;
        int signNumber;
    };
    for (const Case& c : {Case{30, 2}, Case{0, 0}}) {  // with no days only the close sprite reacts
        SCOPED_TRACE(c.days);
        CSignLayer* card = open(c.days, c.signNumber, false);
        EXPECT_EQ(card->getTouchPriority(), CSignLayer::kTouchPriority);
        EXPECT_TRUE(card->isSwallowsTouches());
        // The card is 530 wide around x 320, so its left edge is at 55 and this touch lands beside
        // it. It must not close the card.
        tap(20, 20);
        EXPECT_EQ(card->getParent(), director()->getRunningScene());
        ve::Node* close = card->getChildByTag(CSignLayer::kCloseTag);
        // The integer test counts the edges.
        const float half = static_cast<float>(static_cast<int>(close->getContentSize().width) / 2);
        tap(close->getPositionX() + half, close->getPositionY());
        // The card can still be asked for its parent here because `kept_` holds it after the scene
        // has let go.
        EXPECT_EQ(card->getParent(), nullptr);
        EXPECT_EQ(transport->requestCount(), 0u);
        director()->reset();
    }
}

}  // namespace
