#pragma once

class PlayerOperateLayer;

// The owner of an action dialog: told once the player has chosen.
class PlayerOperateDelegate {
public:
    virtual ~PlayerOperateDelegate() = default;
    virtual void operateCallback(PlayerOperateLayer* layer) = 0;
};
