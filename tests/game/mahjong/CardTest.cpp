/*
 * Pins down how a Card turns a tile number and a state into index, type, value and a rectangle on
 * the sheet. Numbers run from 1 to 34 and the index is one less. Most tests create a card inside a
 * GameStage, change its state or number and compare the rectangle; the last group also covers a
 * sheet that can't be found and the content size.
 */
#include <gtest/gtest.h>

#include "MahjongFixture.h"
#include "mahjong/Card.h"

namespace {

class CardFixture : public gametest::GameStage {};

// A failure is reported at a line in here, so callers that loop add a SCOPED_TRACE to name the
// tile.
void expectRect(const Card* c, float x, float y, float w, float h) {
    const ve::Rect& r = c->getTextureRect();
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

TEST_F(CardFixture, FieldsAndRectanglesByState) {
    struct Row { unsigned n, index, type; int value; unsigned state; float x, y, w, h; };
    // Types 0 to 2 hold nine values each: tile 14 has index 13 = 1 * 9 + 4, so type 1, value 4. x
    // is the column times the width, 60 in state 0 and 52 in states 1 and 2. Types 3 and 4 share a
    // row, with type 4 in columns 0 to 2 and type 3 from column 3: tile 31 has value 3, so x = 6 *
    // 60 = 360.
    const Row rows[] = {
        {1, 0, 0, 0, 0, 0, 0, 60, 91},
        {9, 8, 0, 8, 0, 480, 0, 60, 91},
        {9, 8, 0, 8, 1, 416, 91, 52, 79},
        {10, 9, 1, 0, 0, 0, 250, 60, 91},
        {14, 13, 1, 4, 2, 208, 422, 52, 79},
        {27, 26, 2, 8, 1, 416, 594, 52, 79},
        {27, 26, 2, 8, 2, 416, 672, 52, 79},
        {28, 27, 3, 0, 1, 156, 845, 52, 79},
        {31, 30, 3, 3, 0, 360, 753, 60, 91},
        {31, 30, 3, 3, 2, 312, 925, 52, 79},
        {32, 31, 4, 0, 0, 0, 753, 60, 91},
        {34, 33, 4, 2, 0, 120, 753, 60, 91},
        {34, 33, 4, 2, 1, 104, 845, 52, 79},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("tile " + std::to_string(r.n) + " state " + std::to_string(r.state));
        Card* c = Card::create(r.n);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getCardState(), 0u);
        c->setCardState(r.state);
        EXPECT_EQ(c->getIndex(), r.index);
        EXPECT_EQ(c->getType(), r.type);
        EXPECT_EQ(c->getValue(), r.value);
        EXPECT_EQ(c->getCardState(), r.state);
        expectRect(c, r.x, r.y, r.w, r.h);
    }
}

TEST_F(CardFixture, BackIsTheSameForEveryTile) {
    for (unsigned n = 1; n <= 34; ++n) {
        SCOPED_TRACE(n);
        Card* c = Card::create(n);
        c->setCardState(3);
        expectRect(c, 469, 594, 52, 79);
    }
}

TEST_F(CardFixture, SetIndexReappliesTheCurrentState) {
    Card* c = Card::create(1);
    c->setCardState(2);
    // setIndex takes the tile number: 20 becomes index 19 = 2 * 9 + 1, and state 2 gives x = 1 *
    // 52.
    c->setIndex(20);
    EXPECT_EQ(c->getType(), 2u);
    EXPECT_EQ(c->getValue(), 1);
    expectRect(c, 52, 672, 52, 79);
}

TEST_F(CardFixture, OutOfRangeNumbersOnlyMoveTheIndex) {
    Card* c = Card::create(14);
    c->setCardState(1);
    c->setIndex(35);
    EXPECT_EQ(c->getIndex(), 34u);
    EXPECT_EQ(c->getType(), 1u);
    EXPECT_EQ(c->getValue(), 4);
    expectRect(c, 208, 342, 52, 79);

    // The index is unsigned, so 0 minus 1 wraps round to the largest value; type and value stay
    // those of tile 14.
    c->setIndex(0);
    EXPECT_EQ(c->getIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(c->getType(), 1u);
    EXPECT_EQ(c->getValue(), 4);
}

TEST_F(CardFixture, UnknownStateKeepsTheRectangle) {
    Card* c = Card::create(5);
    c->setCardState(1);
    c->setCardState(7);
    EXPECT_EQ(c->getCardState(), 7u);
    expectRect(c, 208, 91, 52, 79);
    // Tile 6 would be at x = 260 in state 1, so an unchanged 208 shows that the rectangle was left
    // alone.
    c->setIndex(6);  // still nothing to show for state 7
    expectRect(c, 208, 91, 52, 79);
}

}  // namespace

namespace {

TEST(CardSheet, MissingSheetGivesNoCard) {
    auto* f = ve::FileUtils::getInstance();
    // FileUtils is shared by all tests, so root and paths are saved and put back. The check is an
    // EXPECT, which lets the restoring lines run even when it fails.
    const std::string root = f->getResourceRoot();
    const auto paths = f->getSearchPaths();
    f->setResourceRoot(::testing::TempDir());
    f->setSearchPaths({});
    EXPECT_EQ(Card::create(1), nullptr);
    f->setResourceRoot(root);
    f->setSearchPaths(paths);
}

TEST_F(CardFixture, ContentSizeFollowsTheFace) {
    Card* c = Card::create(12);
    EXPECT_FLOAT_EQ(c->getContentSize().width, 60);
    EXPECT_FLOAT_EQ(c->getContentSize().height, 91);
    c->setCardState(1);
    EXPECT_FLOAT_EQ(c->getContentSize().width, 52);
    EXPECT_FLOAT_EQ(c->getContentSize().height, 79);
}

}  // namespace
