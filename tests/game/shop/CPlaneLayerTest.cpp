/*
 * Checks the airport's plane panel: what it shows for a plane on sale or owned, and what its one
 * button does in each state. The button sends request 44 to buy a plane that is not owned and
 * request 45 to use one that is, while for the plane already in use it only opens a box. A
 * purchase takes effect once its box is confirmed, a use as soon as it is answered, and both lead
 * to the plane list, request 43, being loaded again. The last test follows the chosen plane to the
 * main map.
 */
#include "ShopFixture.h"
#include "engine/render/Sprite.h"
#include "engine/ui/ImageView.h"
#include "house/CMainLayer.h"

namespace {

using namespace shoptest;

class CPlaneLayerTest : public ShopFixture {
protected:
    CPlaneLayer* planePanel() {
        return dynamic_cast<CPlaneLayer*>(shop()->getChildByTag(CShopLayer::kPlaneLayerTag));
    }
    // A menu entry's tag is its plane's id. Call planePanel() after this, as the panel shown
    // depends on the plane touched.
    void choose(int planeId) {
        touch(shop()->getChildByTag(CShopLayer::kPlaneMenuTag)->getChildByTag(planeId));
    }
};

TEST_F(CPlaneLayerTest, APlaneForSaleShowsItsPriceAndAnOwnedOneOnlyTheUseButton) {
    // An entry gives the id, the bought flag, the in-use flag and then the price, so plane 2 is on
    // sale for 60 and plane 1 is owned but not in use.
    openAirport({{1, 1, 0}, {2, 0, 0, 60}, {3, 1, 1}});
    struct Case {
        int id;
        bool priced;
        const char* title;
    };
    for (const Case& c : {Case{2, true, "feijisatus07"}, Case{1, false, "feijisatus06"}}) {
        choose(c.id);
        ve::TouchGroup* ui = planePanel()->getTouchGroup();
        EXPECT_EQ(text(ui, "Label_name"), "plane " + std::to_string(c.id));
        EXPECT_EQ(ui->seekWidget<ve::ImageView>("Image_plane")->getTextureName(), "fj2_1.png");
        // These three widgets must appear and disappear together, or a price would be left half
        // shown on an owned plane.
        for (const char* w : {"Label_pric", "Image_diamonds", "Image_7"})
            EXPECT_EQ(ui->seekWidgetByName(w)->isVisible(), c.priced) << c.id << " " << w;
        if (c.priced) {
            EXPECT_EQ(text(ui, "Label_pric"), "60");
        }
        EXPECT_EQ(ui->seekWidget<ve::Button>("Button_buy")->getTitleText(),
                  CommonFunction::getChineseStringByKey(c.title));
    }
}

TEST_F(CPlaneLayerTest, ABoughtPlaneTakesItsDiamondsOnConfirmAndTheAirportReloads) {
    CShopLayer* s = openAirport({{1, 1, 1}, {2, 0, 0, 60}});
    choose(2);
    ve::RefPtr<CPlaneLayer> panel(planePanel());
    // Clears the sounds of the earlier touches, so the count of one below belongs to this press
    // alone.
    audio()->clear();
    press(panel->getTouchGroup(), "Button_buy");
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
    EXPECT_EQ(lastValue(44)["PLID"], 2);
    EXPECT_EQ(lastValue(44)["Krvos"], "1001");
    answer(44);
    ASSERT_NE(boxOn(panel.get()), nullptr);
    // Counted after the answer and before the confirm, which proves that the confirm itself causes
    // the one reload. The diamonds then stand at 100 - 60 = 40.
    const size_t reloads = requestsWithId(43).size();
    confirmBox(panel.get());
    EXPECT_EQ(store()->getUserInfoData()->DiamondsValue, 40);
    EXPECT_EQ(text(s->getTouchGroup(), "Label_diamonds"), "40");
    EXPECT_EQ(requestsWithId(43).size(), reloads + 1);
    EXPECT_EQ(panel->getParent(), nullptr);
}

TEST_F(CPlaneLayerTest, ARefusedBuyOrUseLeavesDiamondsThePlaneAndTheAirport) {
    struct Case {
        int planeId;
        int message;
    };
    // The same button is pressed in both cases: plane 2 is not owned, so it sends 44, and plane 4
    // is owned but idle, so it sends 45.
    for (const Case& c : {Case{2, 44}, Case{4, 45}}) {
        SCOPED_TRACE(c.message);
        CShopLayer* s = openAirport({{1, 1, 1}, {2, 0, 0, 60}, {4, 1, 0, 90, "fj4_1.png"}});
        choose(c.planeId);
        ve::RefPtr<CPlaneLayer> panel(planePanel());
        const size_t loads = requestsWithId(43).size();
        press(panel->getTouchGroup(), "Button_buy");
        refuse(c.message, "KRV_ERROR_2804");
        EXPECT_EQ(boxOn(panel.get()), nullptr);
        EXPECT_EQ(store()->getUserInfoData()->DiamondsValue, 100);
        EXPECT_EQ(text(s->getTouchGroup(), "Label_diamonds"), "100");
        EXPECT_EQ(store()->getUserInfoData()->PlaneImg, "fj1_1.png");
        EXPECT_EQ(planePanel(), panel.get());
        EXPECT_EQ(requestsWithId(43).size(), loads) << "the airport is not reloaded";
    }
}

TEST_F(CPlaneLayerTest, UseOnThePlaneInUseSendsNothing) {
    openAirport({{1, 1, 1}, {2, 1, 0}});
    // The panel opens on the first plane, which is the one in use here, so nothing has to be
    // chosen.
    CPlaneLayer* panel = planePanel();
    // The count covers requests of all ids, so a buy, a use or a reload would each show up.
    const size_t before = transport->requestCount();
    press(panel->getTouchGroup(), "Button_buy");
    EXPECT_EQ(transport->requestCount(), before);
    CMessageBox* box = boxOn(panel);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text(box->getTouchGroup(), "Label_con"), CommonFunction::getChineseStringByKey("feijisatus02"));
}

TEST_F(CPlaneLayerTest, AnOwnedPlanePutInUseFliesOnTheMainMap) {
    CShopLayer* s = openAirport({{1, 1, 1}, {2, 1, 0}, {3}, {4, 1, 0, 90, "fj4_1.png"}});
    choose(4);
    ve::RefPtr<CPlaneLayer> panel(planePanel());
    press(panel->getTouchGroup(), "Button_buy");
    EXPECT_EQ(lastValue(45)["PLID"], 4);
    answer(45);
    EXPECT_EQ(boxOn(panel.get()), nullptr) << "no box after a use";
    EXPECT_EQ(store()->getUserInfoData()->PlaneImg, "fj4_1.png");
    EXPECT_EQ(panel->getParent(), nullptr);
    // Answers the reload that the use set off, now with plane 4 marked as the one in use.
    answer(43, planesJson({{1, 1, 0}, {2, 1, 0}, {3}, {4, 1, 1, 90, "fj4_1.png"}}));
    // Overlay tags count from 0 in list order, so plane 4 has offset 3 and plane 1 offset 0.
    EXPECT_TRUE(s->getChildByTag(CShopLayer::kPlaneOverlayTag + 3)->isVisible());
    EXPECT_FALSE(s->getChildByTag(CShopLayer::kPlaneOverlayTag)->isVisible());

    CSceneManager::getInstance()->runMainScene();
    frames(1);
    // The main layer is expected to be the scene's first child.
    auto* main = dynamic_cast<CMainLayer*>(director()->getRunningScene()->getChildren()[0]);
    ASSERT_NE(main, nullptr);
    auto* plane = dynamic_cast<ve::Sprite*>(main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->getContentSize(), ve::Size(150, 70)) << "the biplane's frame";
}

}  // namespace
