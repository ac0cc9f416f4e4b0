#pragma once

#include <string>

#include "engine/core/Callback.h"

namespace ve {
class Node;
}

// What the request channel needs from the app shell's two shared widgets: the
// waiting mask and the message box. The channel adds them to the running
// scene itself (tags, z-orders); the shell only builds them.
class INetFeedback {
public:
    virtual ~INetFeedback() = default;

    // CMask::create(0, true): autoreleased, or null.
    virtual ve::Node* createWaitMask() = 0;
    // CMessageBox::create("", text, confirm's target, confirm, no cancel, twoButtons):
    // autoreleased, or null. An empty confirm only closes the box.
    virtual ve::Node* createMessageBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons) = 0;
};
