/*
 * Shortens request sending: supplies the player's id from the data manager and adds the mask
 * setting that belongs to the message id.
 */
#pragma once

#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"

namespace shop {

inline int userId() { return CDataManager::getInstance()->getUserInfoData()->UserID; }

template <class T>
void send(En_Message_ID id, const Json::Value& value, T* target, void (T::*callback)()) {
    CHttpManager::getInstance()->sendHttpRequest(id, value, target, callback, CMessageCatalogue::usesMask(id));
}

}  // namespace shop
