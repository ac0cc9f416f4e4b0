#pragma once

#include "engine/render/LayerColor.h"

namespace ve {
class Menu;
class MenuItemSprite;
class Touch;
}  // namespace ve

class PlayerOperateDelegate;
class Card;

// The dim dialog offering chow, pung and win on a claimable tile (or a
// self-drawn win), plus cancel. It answers its delegate with one choice.
class PlayerOperateLayer : public ve::LayerColor {
public:
    enum Choice { kPass = 0, kHu = 1, kEat = 2, kTouch = 3 };
    enum Tag { kMenuTag = 0, kEatTag = 1, kTouchTag = 2, kHuTag = 3, kCancelTag = 4, kHuLabelTag = 5 };
    // Just after the menu (-128), so the buttons answer first and every other
    // touch stops here instead of reaching the hand below.
    static constexpr int kTouchPriority = -127;

    static PlayerOperateLayer* create(bool eat, bool touch, bool hu);
    using ve::LayerColor::init;
    bool initWithState(bool eat, bool touch, bool hu);

    void setCardData(unsigned tileIndex) { m_cardData = tileIndex; }
    unsigned getCardData() const { return m_cardData; }
    // "%03d x %02d" under tag 5.
    void setHuData(int fan, int multiplier);

    void setDelegate(PlayerOperateDelegate* delegate) { m_delegate = delegate; }
    int getChoice() const { return m_choice; }
    bool isEat() const { return m_eat; }
    bool isTouch() const { return m_touch; }
    bool isHu() const { return m_hu; }

    void onEnter() override;
    void menuClickedCallback(ve::Ref* sender);

    bool onTouchBegan(ve::Touch*) override { return true; }

    ve::Menu* getMenu() const { return m_menu; }
    ve::MenuItemSprite* getButton(int tag) const;
    // The claimable tile on show, or null.
    Card* getShownCard() const { return m_card; }

private:
    ve::MenuItemSprite* makeButton(const char* key, int tag, bool greySelected);
    void showCard(float scale, float dy);
    void tellDelegate();

    bool m_eat = false, m_touch = false, m_hu = false;
    int m_choice = kPass;
    unsigned m_cardData = 0;
    PlayerOperateDelegate* m_delegate = nullptr;
    ve::Menu* m_menu = nullptr;
    Card* m_card = nullptr;
};
