#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "engine/platform/CredentialStore.h"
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

// Keeps the saved login in memory so tests never touch the device's store.
class MemoryCredentials : public ve::CredentialBackend {
public:
    bool load(std::map<std::string, std::string>& out) override { out = values; return true; }
    bool save(const std::map<std::string, std::string>& v) override { values = v; ++saves; return true; }
    std::map<std::string, std::string> values;
    int saves = 0;
};

// Every test starts from the store of a fresh process and empty credentials.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store()->reset();
        auto backend = std::make_unique<MemoryCredentials>();
        credentials = backend.get();
        ve::CredentialStore::getInstance()->setBackend(std::move(backend));
    }
    void TearDown() override { store()->reset(); }
    MemoryCredentials* credentials = nullptr;
};

}  // namespace nettest
