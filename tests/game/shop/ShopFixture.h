/*
 * Runs the shop scene for tests by scripting server replies and turning widget names into taps at
 * screen positions. The JSON builders turn short structs into reply bodies, which the open helpers
 * feed to the waiting requests: 14 for goods, then 17 for the bag or 43 for the planes after the
 * matching tab is pressed. Helpers look the shop up in the running scene when called instead of
 * keeping a pointer, so they follow a scene change. The lookups that return values give null or a
 * marker when nothing is found, while the touch helpers record a test failure.
 */
#pragma once

#include <json/writer.h>

#include <string>
#include <vector>

#include "../GameStage.h"
#include "engine/core/ControlButton.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "shop/CBuyLayer.h"
#include "shop/CNumberInput.h"
#include "shop/CPlaneLayer.h"
#include "shop/CShopLayer.h"
#include "shop/CUseLayer.h"

namespace shoptest {

constexpr int kUser = 1001;

struct Good {
    int mallId;
    int price = 5;
};
// Tests fill this by position, so the field order matters: {5, 3, 0, 100} is item 5, three owned,
// makeArea 0 and 100 gold. Inserting a field in the middle would silently shift the values in
// existing cases.
struct BagItem {
    int mallId;
    int count = 3;
    int makeArea = 0;
    int gold = 0;
    int power = 0;
};
struct Plane {
    int id;
    int isBuy = 0;
    int inUse = 0;
    int price = 60;
    std::string img = "fj2_1.png";
};

// Names, texts and image names are derived from the id, so good 5 is called "good 5" with image
// "sp_5.png", and a test can predict them. An empty vector gives an empty array, not null, because
// the list is created as an array.
inline std::string goodsJson(const std::vector<Good>& goods) {
    Json::Value list(Json::arrayValue);
    for (const Good& g : goods) {
        Json::Value e;
        e["MallId"] = g.mallId;
        e["ProductName"] = "good " + std::to_string(g.mallId);
        e["Description"] = "about " + std::to_string(g.mallId);
        e["ProductImg"] = "sp_" + std::to_string(g.mallId) + ".png";
        e["ProductMoneyType"] = 2;
        e["ProductMoney"] = g.price;
        list.append(e);
    }
    return Json::FastWriter().write(list);
}

// The description is left empty, and the name follows the id, so item 1 shows as "item 1". The
// gold and power fields carry the gain of a single use.
inline std::string bagJson(const std::vector<BagItem>& items) {
    Json::Value list(Json::arrayValue);
    for (const BagItem& b : items) {
        Json::Value e;
        e["MallId"] = b.mallId;
        e["PropCount"] = b.count;
        e["ProductName"] = "item " + std::to_string(b.mallId);
        e["Description"] = "";
        e["ProductImg"] = "sp_" + std::to_string(b.mallId) + ".png";
        e["MakeArea"] = b.makeArea;
        e["MakeAuthorScoreValue"] = b.gold;
        e["MakeAuthorPerVitaltNumber"] = b.power;
        list.append(e);
    }
    return Json::FastWriter().write(list);
}

// Plane images come from the struct and not from the id, so planes share "fj2_1.png" unless a test
// sets its own.
inline std::string planesJson(const std::vector<Plane>& planes) {
    Json::Value list(Json::arrayValue);
    for (const Plane& p : planes) {
        Json::Value e;
        e["PlaneId"] = p.id;
        e["PlaneDiamondsValue"] = p.price;
        e["IsBuy"] = p.isBuy;
        e["InUse"] = p.inUse;
        e["PlaneTitle"] = "plane " + std::to_string(p.id);
        e["PlaneImg"] = p.img;
        list.append(e);
    }
    return Json::FastWriter().write(list);
}

// The shop scene over the real resources against a scripted server, with real message boxes.
class ShopFixture : public gametest::GameStage {
protected:
    // The base set-up runs first, since the store and feedback settings are changed on top of it.
    // With realBoxes on, message boxes are actual nodes that confirmBox and boxOn can find. Tests
    // that need other balances must set them before opening the shop.
    void SetUp() override {
        GameStage::SetUp();
        feedback.realBoxes = true;
        stUserInfoData* user = store()->getUserInfoData();
        user->UserID = kUser;
        user->ScoreValue = 5000;
        user->DiamondsValue = 100;
        user->PerVitaltNumber = 20;
        user->PlaneImg = "fj1_1.png";
    }

    // Answers the latest request with this id with an error body under the given key, delivered as
    // a successful transport answer, then runs two frames.
    void refuse(int id, const std::string& key) {
        transport->answer(lastRequest(id), gametest::Answer::ok(gametest::error(key)));
        frames(2);
    }

    // The shop scene through the scene manager, its goods answered.
    CShopLayer* openShop(const std::vector<Good>& goods) {
        CSceneManager::getInstance()->runShopScene();
        frames(1);
        answer(14, goodsJson(goods));
        return shop();
    }
    // Returns null both when no scene runs and when the running scene has no shop among its direct
    // children, as after leaving the shop.
    static CShopLayer* shop() {
        ve::Scene* s = director()->getRunningScene();
        if (!s) return nullptr;
        for (ve::Node* c : s->getChildren())
            if (auto* layer = dynamic_cast<CShopLayer*>(c)) return layer;
        return nullptr;
    }
    // The goods reply has to come first, because the shop opens on its goods; the single good 5 is
    // there just to get past that step.
    CShopLayer* openBag(const std::vector<BagItem>& items) {
        CShopLayer* s = openShop({{5}});
        pressTab("Button_bag");
        answer(17, bagJson(items));
        return s;
    }
    CShopLayer* openAirport(const std::vector<Plane>& planes) {
        CShopLayer* s = openShop({{5}});
        pressTab("Button_13");
        answer(43, planesJson(planes));
        return s;
    }

    // Touches the middle of a node as a finger would.
    void touch(const ve::Node* node) {
        // A failed ASSERT leaves this function alone, not the calling test, so a missing widget is
        // reported and the test carries on without the tap.
        ASSERT_NE(node, nullptr);
        const ve::Size size = node->getContentSize();
        // The middle is taken in the node's own space and converted to world space, so the tap
        // lands correctly however deeply the node is nested.
        const ve::Vec2 p = node->convertToWorldSpace(ve::Vec2(size.width / 2, size.height / 2));
        tap(p.x, p.y);
        frames(1);
    }
    void press(ve::TouchGroup* ui, const char* widget) {
        ASSERT_NE(ui, nullptr);
        touch(ui->seekWidgetByName(widget));
    }
    void pressTab(const char* tab) { press(shop()->getTouchGroup(), tab); }
    // Keys 0 to 9 are the digits, 10 is back and 11 is confirm, so key 10 looks for
    // "CNumberInput_back". The key indexes the name table directly and must stay within 0 to 11.
    void pressKey(CBuyLayer* buy, int key) {
        auto* pad = dynamic_cast<CNumberInput*>(buy->getChildByTag(CBuyLayer::kNumberInputTag));
        ASSERT_NE(pad, nullptr);
        const char* names[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "back", "confirm"};
        for (ve::Node* c : pad->getChildren())
            if (c->getName() == std::string("CNumberInput_") + names[key]) return touch(c);
        FAIL() << "no key " << key;
    }
    static std::string text(ve::TouchGroup* ui, const char* label) {
        auto* l = ui ? ui->seekWidget<ve::LabelWidget>(label) : nullptr;
        return l ? l->getString() : "<none>";
    }
    // Confirms the success box a panel put up.
    void confirmBox(ve::Node* panel) {
        CMessageBox* box = nullptr;
        for (ve::Node* c : panel->getChildren())
            if (auto* b = dynamic_cast<CMessageBox*>(c)) box = b;
        ASSERT_NE(box, nullptr);
        press(box->getTouchGroup(), "Image_que");
    }
    static CMessageBox* boxOn(ve::Node* panel) {
        for (ve::Node* c : panel->getChildren())
            if (auto* b = dynamic_cast<CMessageBox*>(c)) return b;
        return nullptr;
    }
    // Children of the shop tagged as plane overlays.
    static std::vector<ve::Node*> overlays() {
        std::vector<ve::Node*> out;
        for (ve::Node* c : shop()->getChildren())
            if (c->getTag() >= CShopLayer::kPlaneOverlayTag) out.push_back(c);
        return out;
    }
    // Gives the world position of Label_<number>, converted through its parent because a widget's
    // position is relative to that parent. A missing label gives (-1, -1).
    static ve::Vec2 slot(int number) {
        ve::Widget* w =
            shop()->getTouchGroup()->seekWidgetByName(("Label_" + std::to_string(number)).c_str());
        return w ? w->getParent()->convertToWorldSpace(w->getPosition()) : ve::Vec2(-1, -1);
    }
};

}  // namespace shoptest
