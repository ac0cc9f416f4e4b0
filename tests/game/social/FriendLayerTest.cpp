/*
 * Checks the friends list: paging, row contents, visiting, deleting, searching and adding. open()
 * runs the scene and answers request 46 with a first page; from there a tap or swipe sends a
 * request, and the test answers or refuses it before reading the rows, page and modes. The state
 * changes with the answer and not with the tap, which is why the failure tests expect everything
 * as it was. Request ids used are 46 for a page, 47 delete, 48 search, 49 random visit, 50 add and
 * 51 visit.
 */
#include "SocialFixture.h"

#include "engine/platform/InputMethod.h"
#include "engine/ui/Button.h"
#include "social/CFriendHomeLayer.h"
#include "social/CFriendLayer.h"
#include "social/FindDialogLayer.h"

namespace {

using namespace socialtest;

class FriendLayerTest : public SocialTest {
protected:
    // The first page is answered here, so callers start with rows on screen. layer is replaced at
    // each call, and pointers to rows or buttons of an earlier scene must not be kept.
    CFriendLayer* open(const std::string& firstPage) {
        CSceneManager::getInstance()->runFriendScene();
        frames(1);
        layer = findInScene<CFriendLayer>();
        if (layer) answer(46, firstPage);
        return layer;
    }
    ve::Button* button(const char* name) { return layer->getTouchGroup()->seekWidget<ve::Button>(name); }
    // Both properties are needed: a hidden button that still takes touches, or a visible one that
    // does not, counts as not shown.
    bool shown(const char* name) {
        ve::Button* b = button(name);
        return b->isVisible() && b->isTouchEnabled();
    }
    // Counts since the start of the test, across repeated open() calls, so loops compare it with a
    // value taken beforehand.
    size_t count(int id) const { return requestsWithId(id).size(); }
    ve::Button* rowButton(size_t i) { return layer->getRowGroups().at(i)->seekWidget<ve::Button>("Button_9"); }
    void swipe(float dx, float dy = 0) { drag(ve::Vec2(320, 300), ve::Vec2(320 + dx, 300 + dy)); }

    CFriendLayer* layer = nullptr;
};

TEST_F(FriendLayerTest, PageCountAndPageButtonsFromTotalNum) {
    const struct {
        int rows, total, pages;
        bool prev, next;
    } cases[] = {{8, 8, 1, false, false}, {8, 9, 2, false, true}, {8, 17, 3, false, true}, {0, 0, 1, false, false}};
    for (const auto& c : cases) {
        ASSERT_NE(open(friendPage(c.rows, c.total)), nullptr);
        EXPECT_EQ(layer->getPageCount(), c.pages) << c.total;
        EXPECT_EQ(shown("Button_15"), c.prev) << c.total;
        EXPECT_EQ(shown("Button_16"), c.next) << c.total;
        EXPECT_EQ(layer->getRowGroups().size(), static_cast<size_t>(c.rows));
        Json::Value v = lastValue(46);
        EXPECT_EQ(v["Krvos"], std::to_string(kUser));
        EXPECT_EQ(v["PGID"], 1);
        EXPECT_EQ(v["PGNB"], 8);
    }
}

TEST_F(FriendLayerTest, RowsAreLaidOutWithTheirPlayerAndVisitButton) {
    // The second player gives no values after the name, so only the first row's numbers are
    // checked.
    open(friendRows({{2001, 2, "Ann", 40, 7}, {2002, 2, "Bo"}}));
    auto rows = layer->getRowGroups();
    ASSERT_EQ(rows.size(), 2u);
    // The second row is expected at y = 960 - 233 - 87 = 640.
    EXPECT_EQ(rows[1]->getPosition(), ve::Vec2(51, 960 - 233 - 87));
    EXPECT_EQ(rows[0]->seekWidget<ve::LabelWidget>("Label_4")->getStringValue(), "Ann");
    EXPECT_EQ(rows[0]->seekWidget<ve::LabelWidget>("Label_6")->getStringValue(), "40");
    EXPECT_EQ(rows[0]->seekWidget<ve::LabelWidget>("Label_8")->getStringValue(), "7");
    EXPECT_FALSE(rows[0]->seekWidgetByName("Image_3")->isVisible());
    EXPECT_NE(findUnder<CHttpImage>(rows[0]), nullptr);
    // The row button's tag holds the player's id, which is how a tap knows whom to visit, delete
    // or add.
    EXPECT_EQ(rowButton(0)->getTag(), 2001);
    EXPECT_EQ(rowButton(0)->getTitleText(), CommonFunction::getChineseStringByKey("friendStatus1"));

    tapWidget(rows[1], "Button_9");
    EXPECT_EQ(lastValue(51)["FNID"], 2002);
    answer(51, R"({"FUserId":2002,"FNickName":"Bo","FCustomFaceVer":"faces/bo.png","IsFriend":1})");
    // Flag 1 makes the back button of the visited home return to this list; it has to be set by
    // the time the home scene runs.
    EXPECT_EQ(store()->getFlagBackRankAndFriend(), 1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_FRIEND_HOME);
}

// Back from a home visited from page 2 once showed page 1.
TEST_F(FriendLayerTest, BackFromAVisitShowsThePageItLeftFrom) {
    // Page 2 comes first on purpose: the second round opens the list normally and must start on
    // page 1, so a page remembered from the first visit may not linger.
    for (int page : {2, 1}) {
        SCOPED_TRACE(page);
        open(friendPage(8, 17));
        if (page == 2) {
            tapWidget(layer->getTouchGroup(), "Button_16");
            answer(46, friendPage(8, 17, 3001));
        }
        ASSERT_EQ(layer->getCurPage(), page);
        tapWidget(layer->getRowGroups().at(1), "Button_9");
        answer(51, R"({"FUserId":3002,"FNickName":"Bo","FCustomFaceVer":"","IsFriend":1})");
        ASSERT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_FRIEND_HOME);
        auto* home = findInScene<CFriendHomeLayer>();
        ASSERT_NE(home, nullptr);
        tapWidget(home->getPanel(), "Button_7");
        frames(1);
        // Going back builds a new scene with a new layer, so the old pointer is replaced before
        // anything is read from it.
        layer = findInScene<CFriendLayer>();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(lastValue(46)["PGID"], page);
        answer(46, friendPage(8, 17, page == 2 ? 3001 : 2001));
        EXPECT_EQ(layer->getCurPage(), page);
        EXPECT_EQ(rowButton(0)->getTag(), page == 2 ? 3001 : 2001);
        EXPECT_EQ(shown("Button_15"), page > 1);
        EXPECT_TRUE(shown("Button_16")) << "a third page follows";
    }
}

TEST_F(FriendLayerTest, SwipesPageWithinTheLimits) {
    // Nine friends make two pages, of 8 rows and 1 row. The cases below run on the same layer,
    // each starting on the page where the one before ended.
    open(friendPage(8, 9));
    const struct {
        const char* what;
        float dx, dy;
        int page;  // page asked for; 0 = none
        const char* button = nullptr;  // pressed instead of a swipe
    } cases[] = {
        {"right on page 1", 30, 0, 0},
        {"exactly 20 points", -20, 0, 0},
        {"a vertical drag of 21 points pages forward", 0, 21, 2},
        {"left on the last page", -40, 0, 0},
        {"21 points right", 21, 0, 1},
        {"the next page button", 0, 0, 2, "Button_16"},
        {"the previous page button", 0, 0, 1, "Button_15"},
    };
    for (const auto& c : cases) {
        const size_t before = count(46);
        if (c.button)
            tapWidget(layer->getTouchGroup(), c.button);
        else
            swipe(c.dx, c.dy);
        if (c.page == 0) {
            EXPECT_EQ(count(46), before) << c.what;
            // Nothing was asked, so there is no request to answer and the page stays for the next
            // case.
            continue;
        }
        ASSERT_EQ(count(46), before + 1) << c.what;
        EXPECT_EQ(lastValue(46)["PGID"], c.page) << c.what;
        // Page 1 starts at id 1001 and page 2 at 2001, so the first row's tag proves that the rows
        // were really replaced and not just the page number.
        const int firstId = 1000 * c.page + 1;  // each page's players of their own
        answer(46, friendPage(c.page == 2 ? 1 : 8, 9, firstId));
        EXPECT_EQ(layer->getCurPage(), c.page) << c.what;
        EXPECT_EQ(rowButton(0)->getTag(), firstId) << c.what;
        EXPECT_EQ(shown("Button_15"), c.page == 2) << c.what;
        EXPECT_EQ(shown("Button_16"), c.page == 1) << c.what;
    }
}

TEST_F(FriendLayerTest, AFailedRequestLeavesPageModesAndRows) {
    open(friendPage(8, 9));
    // Delete mode is switched on before the failure, to show that a refused page request does not
    // reset it to the normal mode.
    tapWidget(layer->getTouchGroup(), "Button_20");
    tapWidget(layer->getTouchGroup(), "Button_16");
    refuse(46);
    EXPECT_EQ(layer->getCurPage(), 1);
    EXPECT_TRUE(shown("Button_16"));
    EXPECT_FALSE(shown("Button_15"));
    EXPECT_EQ(layer->getCellMode(), 2);
    EXPECT_EQ(layer->getRowGroups().size(), 8u);
    // The current page moves only with a good answer. Had the refused press already counted, this
    // one would ask for page 3 or for nothing.
    tapWidget(layer->getTouchGroup(), "Button_16");
    EXPECT_EQ(lastValue(46)["PGID"], 2) << "the next page is still the second";
}

TEST_F(FriendLayerTest, DeletingTheLastFriendOfTheLastPageReloadsThatPage) {
    open(friendPage(8, 9));
    tapWidget(layer->getTouchGroup(), "Button_16");
    answer(46, friendPage(1, 9, 2009));
    tapWidget(layer->getTouchGroup(), "Button_20");
    EXPECT_EQ(button("Button_20")->getTitleText(), CommonFunction::getChineseStringByKey("delfriendtishi2"));
    EXPECT_EQ(rowButton(0)->getTitleText(), CommonFunction::getChineseStringByKey("friendStatus2"));
    // In delete mode the row's Button_9 sends request 47 for the player instead of the visit
    // request 51.
    tapWidget(layer->getRowGroups().at(0), "Button_9");
    EXPECT_EQ(lastValue(47)["FUID"], 2009);
    answer(47, "{}");
    // The layer asks for the page it is on, even though its only row was just deleted.
    EXPECT_EQ(lastValue(46)["PGID"], 2);
    // An empty list has no row, and both page buttons go away. The current page is still 2, so the
    // swipe right below can ask for page 1.
    answer(46, "[]");
    EXPECT_TRUE(layer->getRowGroups().empty());
    EXPECT_FALSE(shown("Button_15"));
    EXPECT_FALSE(shown("Button_16"));
    swipe(60);
    EXPECT_EQ(lastValue(46)["PGID"], 1) << "a swipe right still goes back";
}

TEST_F(FriendLayerTest, SearchAddAndLeavingTheResult) {
    const struct {
        const char* what;
        int foundId;
        bool self;
    } cases[] = {{"another player", 3005, false}, {"oneself", kUser, true}};
    for (const auto& c : cases) {
        open(friendPage(8, 9));
        tapWidget(layer->getTouchGroup(), "Button_17");
        auto* dialog = findInScene<FindDialogLayer>();
        ASSERT_NE(dialog, nullptr);
        // The field is tapped before the text is sent, because the text goes through the input
        // method as typing would. The 6 is the length of "100015".
        tapWidget(dialog->getPanel(), "Image_9");
        ve::InputMethod::getInstance()->dispatchInsertText("100015", 6);
        tapWidget(dialog->getPanel(), "Image_que");
        Json::Value v = lastValue(48);
        // The searched number is sent as the typed text, while the own id is sent as a number.
        EXPECT_EQ(v["GMID"], "100015");
        EXPECT_EQ(v["Krvos"], kUser);
        char body[200];
        std::snprintf(body, sizeof body,
                      R"({"UserId":%d,"CustomFaceVer":"faces/x.png","NickName":"X","KnightValueNumber":1,"PresentNumber":2})",
                      c.foundId);
        answer(48, body);
        EXPECT_EQ(findInScene<FindDialogLayer>(), nullptr);
        // A good answer closes the dialog and switches to source 2, the search result, with cell
        // mode 3, in which the row button adds a player. Deleting makes no sense there, so
        // Button_20 is disabled.
        EXPECT_EQ(layer->getListSource(), 2);
        EXPECT_EQ(layer->getCellMode(), 3);
        ASSERT_EQ(layer->getRowGroups().size(), 1u);
        EXPECT_FALSE(button("Button_20")->isTouchEnabled());
        // Button_17 now leaves the result instead of opening the search, and takes the same title
        // as Button_20 has in delete mode.
        EXPECT_EQ(button("Button_17")->getTitleText(), CommonFunction::getChineseStringByKey("delfriendtishi2"));

        // Oneself: one's own portrait instead of a downloaded one, and no add button.
        ve::TouchGroup* row = layer->getRowGroups().at(0);
        EXPECT_EQ(row->getChildByName(CFriendLayer::kOwnFaceName) != nullptr, c.self) << c.what;
        EXPECT_EQ(row->getChildByName("CHttpImage") != nullptr, !c.self) << c.what;
        EXPECT_EQ(rowButton(0)->isVisible(), !c.self) << c.what;
        // The first case has already sent an add request, so the second compares with this count
        // and not with zero.
        const size_t adds = count(50);
        tapWidget(row, "Button_9");
        if (c.self) {
            EXPECT_EQ(count(50), adds) << c.what;
            EXPECT_EQ(findInScene<CMessageBox>(), nullptr);
            // Leaving the result shows the friend rows last received, without asking again.
            const size_t lists = count(46);
            tapWidget(layer->getTouchGroup(), "Button_17");
            EXPECT_EQ(count(46), lists);
            EXPECT_EQ(layer->getRowGroups().size(), 8u);
            EXPECT_EQ(layer->getListSource(), 1);
            EXPECT_FALSE(shown("Button_15"));
            EXPECT_TRUE(shown("Button_16"));
            EXPECT_TRUE(button("Button_20")->isTouchEnabled());
        } else {
            EXPECT_EQ(lastValue(50)["FUID"], c.foundId);
            EXPECT_EQ(lastValue(50)["Krvos"], kUser);
            answer(50, "{}");
            auto* box = findInScene<CMessageBox>();
            ASSERT_NE(box, nullptr);
            // Confirming the box asks for page 1 again, since the new friend changes the list.
            // Source and mode are back to 1 before that request is answered.
            tapWidget(box->getTouchGroup(), "Image_que");
            EXPECT_EQ(lastValue(46)["PGID"], 1);
            EXPECT_EQ(layer->getListSource(), 1);
            EXPECT_EQ(layer->getCellMode(), 1);
        }
    }
}

TEST_F(FriendLayerTest, AFailedSearchKeepsTheDialogAndTheFriendRows) {
    open(friendPage(8, 9));
    tapWidget(layer->getTouchGroup(), "Button_17");
    auto* dialog = findInScene<FindDialogLayer>();
    ASSERT_NE(dialog, nullptr);
    tapWidget(dialog->getPanel(), "Image_9");
    ve::InputMethod::getInstance()->dispatchInsertText("100015", 6);
    tapWidget(dialog->getPanel(), "Image_que");
    refuse(48);
    // The pointer is compared, so the same dialog must still be open, not a new one in its place.
    EXPECT_EQ(findInScene<FindDialogLayer>(), dialog);
    EXPECT_EQ(layer->getListSource(), 1);
    EXPECT_EQ(layer->getRowGroups().size(), 8u);
}

TEST_F(FriendLayerTest, CancelClosesTheDialogAndARandomVisitSetsTheBackFlag) {
    open(friendPage(3, 3));
    tapWidget(layer->getTouchGroup(), "Button_17");
    auto* dialog = findInScene<FindDialogLayer>();
    ASSERT_NE(dialog, nullptr);
    tapWidget(dialog->getPanel(), "Image_fou");
    EXPECT_EQ(findInScene<FindDialogLayer>(), nullptr);
    EXPECT_EQ(requestsWithId(48).size(), 0u);

    tapWidget(layer->getTouchGroup(), "Button_19");
    EXPECT_EQ(lastValue(49)["Krvos"], std::to_string(kUser));
    // The random visit is answered with the same fields as a visit from a row, and leads to the
    // same scene. IsFriend 0 makes no difference to the way back.
    answer(49, R"({"FUserId":2002,"FNickName":"Bo","FCustomFaceVer":"faces/bo.png","IsFriend":0})");
    EXPECT_EQ(store()->getFlagBackRankAndFriend(), 1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_FRIEND_HOME);
}

}  // namespace
