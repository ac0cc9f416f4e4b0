/*
 * Shared ground for the social screen tests: builders for server answers, a fixture that fills in
 * the player, and helpers that find nodes and touch them. The builders return JSON text that a
 * test hands to the scripted transport. The search helpers walk the node tree by type, and the
 * touch helpers go through the director's touch input, so a tap takes the same path as a finger.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../GameStage.h"
#include "net/enGameConfigId.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "net/CDataManager.h"
#include "net/CHttpImage.h"

namespace socialtest {

constexpr int kUser = 1001;
constexpr int kCycle = 600;

// The body is pasted in unquoted and must be valid JSON itself.
inline std::string ok(const std::string& body) { return R"({"MegSte":10000,"MegBody":)" + body + "}"; }

// total belongs to the whole list but is repeated in each row, as the server format has it there.
struct FriendRow {
    int userId;
    int total;
    std::string nick = "Friend";
    int knight = 12;
    int presents = 3;
};

inline std::string friendRows(const std::vector<FriendRow>& rows) {
    std::string s = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        // snprintf cuts a row that doesn't fit, which would leave broken JSON, and the nick goes
        // in without escaping. Keep nicks short and free of quotes.
        char buf[320];
        std::snprintf(buf, sizeof buf,
                      R"({"FriendsId":%d,"FUserId":%d,"CustomFaceVer":"faces/f%d.png","NickName":"%s",)"
                      R"("KnightValueNumber":%d,"PresentNumber":%d,"TotalNum":%d})",
                      static_cast<int>(i) + 1, rows[i].userId, rows[i].userId, rows[i].nick.c_str(), rows[i].knight,
                      rows[i].presents, rows[i].total);
        s += (i ? "," : "") + std::string(buf);
    }
    return s + "]";
}

// n friends of a list of `total`, ids from `firstId`.
inline std::string friendPage(int n, int total, int firstId = 2001) {
    std::vector<FriendRow> rows;
    // Only id and total are given; the other fields take their defaults. friendPage(3, 20) gives
    // ids 2001 to 2003, each with TotalNum 20.
    for (int i = 0; i < n; ++i) rows.push_back({firstId + i, total});
    return friendRows(rows);
}

// A social screen over the real resources and a scripted server; the player is kUser.
class SocialTest : public gametest::GameStage {
protected:
    void SetUp() override {
        // An override replaces the base set-up, so it has to be called here, before the player is
        // written to the store.
        GameStage::SetUp();
        stUserInfoData* user = store()->getUserInfoData();
        user->UserID = kUser;
        user->ScoreValue = 5000;
        user->NickName = "Mo";
        store()->getGameConfigData()->set(CONFIG_PROFIT_CYCLE, kCycle);
    }

    // The transport itself succeeds; the refusal lies in the body, whose MegSte is 20000 where
    // ok() has 10000. Two frames then let the game take the answer in.
    void refuse(int id) {
        transport->answer(lastRequest(id),
                          ve::ScriptedHttpTransport::Answer::ok(R"({"MegSte":20000,"ReturnKey":"KRV_ERROR_2809"})"));
        frames(2);
    }

    template <class T>
    static T* findInScene() {
        ve::Scene* s = director()->getRunningScene();
        return s ? findUnder<T>(s) : nullptr;
    }
    template <class T>
    static T* findUnder(ve::Node* node) {
        if (auto* hit = dynamic_cast<T*>(node)) return hit;
        for (ve::Node* c : node->getChildren())
            if (T* hit = findUnder<T>(c)) return hit;
        return nullptr;
    }
    template <class T>
    static std::vector<T*> allUnder(ve::Node* node) {
        std::vector<T*> out;
        if (!node) return out;
        if (auto* hit = dynamic_cast<T*>(node)) out.push_back(hit);
        for (ve::Node* c : node->getChildren())
            for (T* t : allUnder<T>(c)) out.push_back(t);
        return out;
    }

    // The world centre of a widget, where a finger taps it.
    static ve::Vec2 centreOf(const ve::Widget* w) {
        const ve::Size s = w->getContentSize();
        return w->convertToWorldSpace(ve::Vec2(s.width / 2, s.height / 2));
    }
    void tapWidget(ve::TouchGroup* group, const char* name) {
        ve::Widget* w = group ? group->seekWidgetByName(name) : nullptr;
        // A missing group and a missing widget fail alike here. The assertion leaves only this
        // helper, so the calling test goes on without the tap.
        ASSERT_NE(w, nullptr) << name;
        const ve::Vec2 p = centreOf(w);
        tap(p.x, p.y);
    }
    void drag(ve::Vec2 from, ve::Vec2 to) {
        director()->touchBegin(from);
        // One move covers the whole distance, so the screen sees no points in between.
        director()->touchMove(to);
        director()->touchEnd(to);
        frame();
    }
    // The text must match exactly. With no running scene the search list is empty and the result
    // is false.
    bool boxShown(const std::string& text) {
        for (CMessageBox* b : allUnder<CMessageBox>(director()->getRunningScene()))
            for (ve::Node* n : allUnder<ve::Node>(b))
                if (auto* l = dynamic_cast<ve::LabelWidget*>(n); l && l->getStringValue() == text) return true;
        return false;
    }
};

}  // namespace socialtest
