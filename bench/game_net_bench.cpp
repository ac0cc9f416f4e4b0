// The server link's per-request cost: building and writing a request, and
// turning an answer into store records.
#include <string>

#include <benchmark/benchmark.h>
#include <json/reader.h>

#include "net/CDataManager.h"
#include "net/CJsonField.h"
#include "net/CMessageCatalogue.h"
#include "net/CMessageHandleManager.h"
#include "net/CRequestBody.h"

namespace {

void BM_BuildAndWriteUserInfoRequest(benchmark::State& state) {
    for (auto _ : state) {
        std::string body = CRequestBody::build(CMessageCatalogue::buildUserRequest(MSG_USER_INFO, 1001));
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_BuildAndWriteUserInfoRequest)->Unit(benchmark::kMicrosecond);

std::string houseListAnswer() {
    std::string list;
    for (int i = 0; i < 10; ++i) {
        if (i) list += ",";
        list += R"({"RoomId":)" + std::to_string(100 + i) +
                R"(,"RoomUnlockLevelId":2,"RoomTypeNumber":3,"RoomLevelNumber":4,"BeginTime":1700000000,
                "ServerTime":1700000100,"IndexMagnification":5,"LimitMoney":600,"PoolID":7,"ConditionMoney":80.5,
                "OperationType":0,"OperationEndTime":0,"OperMoney":12000.0,"RoomProfit":99.9,"PoolOfMoneyState":1,
                "RoomName":"House name"})";
    }
    return R"({"MegSte":10000,"MegBody":[)" + list + "]}";
}

// As the request channel does it: parse the whole answer, check the status, dispatch "MegBody".
void BM_ParseAndDispatchHouseList(benchmark::State& state) {
    const std::string answer = houseListAnswer();
    CMessageHandleManager* handlers = CMessageHandleManager::getInstance();
    for (auto _ : state) {
        Json::Value root;
        Json::Reader reader;
        reader.parse(answer, root, false);
        if (CJsonField::getInt(root, "MegSte") == 10000) handlers->onHandleMessage(root["MegBody"], MSG_HOURSE_LIST);
    }
    if (CDataManager::getInstance()->getHourseListData()->size() != 10) state.SkipWithError("house list not stored");
}
BENCHMARK(BM_ParseAndDispatchHouseList)->Unit(benchmark::kMicrosecond);

// The handler's share alone, from an already parsed answer.
void BM_DispatchParsedHouseList(benchmark::State& state) {
    Json::Value root;
    Json::Reader reader;
    reader.parse(houseListAnswer(), root, false);
    CMessageHandleManager* handlers = CMessageHandleManager::getInstance();
    for (auto _ : state) handlers->onHandleMessage(root["MegBody"], MSG_HOURSE_LIST);
}
BENCHMARK(BM_DispatchParsedHouseList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
