#pragma once

#include "net/INetFeedback.h"

// The app shell's real widgets: CMask and CMessageBox, the box's target being
// the request channel. The channel uses this unless another feedback is set.
class CShellNetFeedback : public INetFeedback {
public:
    static CShellNetFeedback* getInstance();

    ve::Node* createWaitMask() override;
    ve::Node* createMessageBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons) override;
};
