/*
 * Supplies the request channel with the app shell's wait mask and message box through one shared
 * instance, created on first use.
 */
#include "net/CShellNetFeedback.h"

#include "net/CHttpManager.h"
#include "ui/CMask.h"
#include "ui/CMessageBox.h"

CShellNetFeedback* CShellNetFeedback::getInstance() {
    static CShellNetFeedback instance;
    return &instance;
}

ve::Node* CShellNetFeedback::createWaitMask() { return CMask::create(0, true); }

ve::Node* CShellNetFeedback::createMessageBox(const std::string& text, const ve::Callback<>& confirm,
                                              bool twoButtons) {
    // The cancel callback stays empty even with two buttons, so only confirm reports back to the
    // channel.
    return CMessageBox::create("", text, CHttpManager::getInstance(), confirm, ve::Callback<>(), twoButtons ? 1 : 0);
}
