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

// Ten house records with RoomId 100 to 109 and otherwise equal fields. The line breaks inside the
// raw string are plain JSON whitespace, so they are parsed and counted in the byte rate.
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

// The answer exactly as the channel takes it: the reader the channel uses,
// the status check and the dispatch of "MegBody".
void parseAndDispatch(const std::string& answer, CMessageHandleManager* handlers) {
    // Bad JSON or a status other than 10000 ends the call without a sign, so the callers that need
    // certainty look at the store afterwards.
    Json::Value root;
    if (!CJsonField::parse(answer, root)) return;
    if (CJsonField::getInt(root, "MegSte") == 10000) handlers->onHandleMessage(root["MegBody"], MSG_HOURSE_LIST);
}

// Ten is the count built in houseListAnswer and must change with it. After several dispatches it
// also requires that a new list replaces the old one instead of growing it.
bool houseListStored() { return CDataManager::getInstance()->getHourseListData()->size() == 10; }

void BM_ParseAndDispatchHouseList(benchmark::State& state) {
    const std::string answer = houseListAnswer();
    CMessageHandleManager* handlers = CMessageHandleManager::getInstance();
    for (auto _ : state) parseAndDispatch(answer, handlers);
    // Checked once after the loop, so the check adds nothing to the measured time.
    if (!houseListStored()) state.SkipWithError("house list not stored");
    // Total bytes are iterations times answer length, from which the library derives the
    // throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ParseAndDispatchHouseList)->Unit(benchmark::kMicrosecond);

// One request/answer round: the figure the link's goal is set on.
void BM_UserInfoRequestAndHouseListAnswer(benchmark::State& state) {
    // The answer is built before the loop and no transport takes part, so a pass costs one request
    // build plus one parse and dispatch.
    const std::string answer = houseListAnswer();
    CMessageHandleManager* handlers = CMessageHandleManager::getInstance();
    for (auto _ : state) {
        std::string body = CRequestBody::build(CMessageCatalogue::buildUserRequest(MSG_USER_INFO, 1001));
        benchmark::DoNotOptimize(body);
        parseAndDispatch(answer, handlers);
    }
    if (!houseListStored()) state.SkipWithError("house list not stored");
}
BENCHMARK(BM_UserInfoRequestAndHouseListAnswer)->Unit(benchmark::kMicrosecond);

// The library's share alone: the reader building the tree, and the older
// reader for comparison.
void BM_ParseHouseList(benchmark::State& state) {
    const std::string answer = houseListAnswer();
    for (auto _ : state) {
        // The tree is declared inside the loop, so a pass pays for building and freeing it and
        // starts from an empty value.
        Json::Value root;
        benchmark::DoNotOptimize(CJsonField::parse(answer, root));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ParseHouseList)->Unit(benchmark::kMicrosecond);

void BM_ParseHouseListOldReader(benchmark::State& state) {
    const std::string answer = houseListAnswer();
    for (auto _ : state) {
        Json::Value root;
        Json::Reader reader;
        // The last argument turns comment collection off. The reader is constructed in the loop
        // and is part of the figure.
        benchmark::DoNotOptimize(reader.parse(answer, root, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ParseHouseListOldReader)->Unit(benchmark::kMicrosecond);

// The handler's share alone, from an already parsed answer.
void BM_DispatchParsedHouseList(benchmark::State& state) {
    Json::Value root;
    // Parsed once outside the loop; the passes share this tree and only the handler is timed.
    CJsonField::parse(houseListAnswer(), root);
    CMessageHandleManager* handlers = CMessageHandleManager::getInstance();
    for (auto _ : state) handlers->onHandleMessage(root["MegBody"], MSG_HOURSE_LIST);
}
BENCHMARK(BM_DispatchParsedHouseList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
