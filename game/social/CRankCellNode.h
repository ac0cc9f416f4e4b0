#pragma once

#include "engine/core/Node.h"
#include "engine/ui/Widget.h"
#include "net/stRankListCellData.h"

namespace ve {
class TouchGroup;
}

// One rank row: place (a medal for 1 to 3), icon, nickname, value, and a
// button that visits the row's player.
class CRankCellNode : public ve::Node {
public:
    static constexpr const char* kLayoutFile = "VesmoraProject_14.ExportJson";
    static constexpr const char* kNumberFont = "Number_1.fnt";
    // The nickname, centred between the portrait and the value.
    static constexpr float kNickWidth = 160;
    static constexpr const char* kDefaultFace = "UI_ui_31.png";

    static CRankCellNode* create(const stRankListCellData& row, int rankType);
    using ve::Node::init;
    virtual bool init(const stRankListCellData& row, int rankType);
    void onEnter() override;

    // "UI_bang_4.png" .. "UI_bang_6.png" for places 1 to 3; "" for the others.
    static const char* medalFrame(int place);

    void onVisitTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onRequestDirVisitFriend();
    void onRequestDirVisitFriendCallback();

    const stRankListCellData& getRow() const { return m_Row; }
    int getRankType() const { return m_nRankType; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }

private:
    void build();

    int m_nRankType = 1;
    stRankListCellData m_Row;
    ve::TouchGroup* m_pUi = nullptr;
};
