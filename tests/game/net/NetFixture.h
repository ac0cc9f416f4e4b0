#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "../GameStage.h"
#include "net/CDataManager.h"
#include "net/CMessageHandleManager.h"

namespace nettest {

inline Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v)) << text;
    return v;
}

// Dispatches a "MegBody" given as JSON text.
inline void dispatch(En_Message_ID id, const std::string& body) {
    Json::Value v = parse(body);
    CMessageHandleManager::getInstance()->onHandleMessage(v, id);
}

inline CDataManager* store() { return CDataManager::getInstance(); }

using gametest::MemoryCredentials;

// Every test starts from the store of a fresh process and empty credentials.
using StoreTest = gametest::GameStage;

}  // namespace nettest
