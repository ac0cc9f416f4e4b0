/*
 * Tests that a recording comes back from disk as it was written, that cut or altered bytes are
 * refused with their position, and that a replay stops at the first departure from what was
 * recorded. sample() builds the recording the tests start from, so its frame numbers and strings
 * reappear in the expected messages. The reading tests write a file and pass it to the reader,
 * either by path or as bytes cut in memory. The transport tests use no file: they start an order
 * on a ReplayHttpTransport, read divergence(), and collect answers by releasing frames in rising
 * order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ReplayHttpTransport.h"
#include "ReplayReader.h"
#include "ReplayWriter.h"

using namespace vesmora_player;

namespace {

// Request 0 is sent on frame 4 and answered on frame 10; request 1 is sent on frame 200 and fails
// on frame 260. The tests below depend on these numbers, so a change here must be carried into
// their expected texts.
Recording sample() {
    Recording r;
    r.header.version = "1.2.3";
    r.header.deviceId = "0123456789abcdef";
    r.header.hasSettings = true;
    r.header.settings = "<plist>music</plist>";
    r.header.clockStartMicros = 1'700'000'000'123'456;
    r.header.api = "http://127.0.0.1:1";
    r.header.imageServer = "http://127.0.0.1:1/images/";
    r.header.windowWidth = 480;
    r.header.windowHeight = 720;
    r.steps.push_back({0, 1.0 / 60.0});
    // Both coordinates are exact in binary floating point, so the round trip can compare them with
    // EXPECT_EQ.
    r.inputs.push_back({3, Recording::Input::TouchBegin, 0, 215.5f, 420.25f, {}});
    r.inputs.push_back({3, Recording::Input::TouchEnd, 0, 215.5f, 420.25f, {}});
    r.inputs.push_back({90, Recording::Input::Text, 0, 0, 0, "名字\n"});
    r.requests.push_back({4, 0, 1, "http://127.0.0.1:1/API", "{\"msg\":1}", {"Content-Type: json"}});
    r.requests.push_back({200, 1, 0, "http://127.0.0.1:1/images/a.png", {}, {}});
    r.answers.push_back({10, 0, true, 200, "{\"status\":10000}", {"X: y"}, {}});
    r.answers.push_back({260, 1, false, 0, {}, {}, "timed out"});
    r.screenshots.push_back({100, "01-login.png"});
    r.complete = true;
    r.endFrame = 300;
    return r;
}

std::string tempPath(const char* name) { return std::string(::testing::TempDir()) + name; }

// Binary mode keeps newlines untranslated, so size() is the true byte count that the cut offsets
// are worked out from. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The list sizes are asserted before any element is indexed, so a short list ends the test instead
// of reading past its end.
TEST(Replay, RecordingReadsBackAsWritten) {
    const std::string path = tempPath("replay-roundtrip.vsmrec");
    const Recording w = sample();
    ASSERT_TRUE(ReplayWriter::write(path, w));
    Recording r;
    std::string error;
    ASSERT_TRUE(ReplayReader::read(path, r, error)) << error;
    EXPECT_EQ(r.header.deviceId, w.header.deviceId);
    EXPECT_EQ(r.header.settings, w.header.settings);
    // sample() never sets hasCredentials, so it must come back false, not picked up from the
    // settings beside it.
    EXPECT_FALSE(r.header.hasCredentials);
    EXPECT_EQ(r.header.clockStartMicros, w.header.clockStartMicros);
    EXPECT_EQ(r.header.windowHeight, 720);
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps[0].dtSeconds, 1.0 / 60.0);  // bit for bit: a replay steps exactly as recorded
    ASSERT_EQ(r.inputs.size(), 3u);
    EXPECT_EQ(r.inputs[1].kind, Recording::Input::TouchEnd);
    EXPECT_EQ(r.inputs[1].y, 420.25f);
    EXPECT_EQ(r.inputs[2].text, "名字\n");
    ASSERT_EQ(r.requests.size(), 2u);
    EXPECT_EQ(r.requests[0].body, "{\"msg\":1}");
    EXPECT_EQ(r.requests[0].headers, std::vector<std::string>{"Content-Type: json"});
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.answers[0].body, "{\"status\":10000}");
    EXPECT_FALSE(r.answers[1].succeed);
    EXPECT_EQ(r.answers[1].error, "timed out");
    ASSERT_EQ(r.screenshots.size(), 1u);
    EXPECT_EQ(r.screenshots[0].name, "01-login.png");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.endFrame, 300u);
}

// A file cut anywhere inside a chunk is refused with where it ends; one that stops between
// chunks (a session that died) reads as far as it goes.
TEST(Replay, CutRecordingsAreRefusedWithTheirEndOrReadUpToTheirLastChunk) {
    const std::string path = tempPath("replay-cut.vsmrec");
    ASSERT_TRUE(ReplayWriter::write(path, sample()));
    const std::string whole = slurp(path);
    // The header is a chunk of its own, written first: its end is the first chunk boundary.
    Recording headerOnly;
    // The same header as in the whole file, with nothing after it, makes this file's length the
    // offset at which the second chunk of the whole file starts.
    headerOnly.header = sample().header;
    ASSERT_TRUE(ReplayWriter::write(path, headerOnly));
    const size_t firstBoundary = slurp(path).size();
    // The cases and the damage below index past firstBoundary, which needs at least one more chunk
    // in the whole file.
    ASSERT_LT(firstBoundary, whole.size());

    // keep is how many leading bytes survive, and says is a fragment looked for in the error of a
    // refused cut. Keeping 9 bytes leaves the 7 before the first chunk and 2 of its head, hence
    // "inside the head of the chunk at byte 7". Keeping exactly firstBoundary bytes leaves the
    // header chunk whole and nothing after it, so that cut reads.
    struct Case {
        size_t keep;
        bool readable;
        std::string says;
    } cases[] = {
        {3, false, "not a recording"},
        {9, false, "it ends at byte 9, inside the head of the chunk at byte 7"},
        {firstBoundary - 1, false, "it ends at byte " + std::to_string(firstBoundary - 1) + ", inside the chunk at byte 7"},
        {firstBoundary, true, ""},
        {firstBoundary + 5, false, "inside the head of the chunk at byte " + std::to_string(firstBoundary)},
        {whole.size() - 1, false, "it ends at byte " + std::to_string(whole.size() - 1)},
    };
    for (const auto& c : cases) {
        Recording r;
        std::string error;
        const bool ok = ReplayReader::parse(whole.substr(0, c.keep), r, error);
        EXPECT_EQ(ok, c.readable) << c.keep << ": " << error;
        if (c.readable) {
            // The cut drops everything after the header, so the recording must not pass for a
            // finished one although its header is intact.
            EXPECT_FALSE(r.complete);
            EXPECT_EQ(r.header.deviceId, sample().header.deviceId);
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.keep << ": " << error;
        }
    }

    std::string damaged = whole;
    // XOR with a non-zero value is certain to change the byte. It lies in the second chunk, so the
    // error has to name firstBoundary and not byte 7.
    damaged[firstBoundary + 14] ^= 0x55;
    Recording r;
    std::string error;
    EXPECT_FALSE(ReplayReader::parse(damaged, r, error));
    EXPECT_NE(error.find("the chunk at byte " + std::to_string(firstBoundary) + " is damaged"), std::string::npos)
        << error;

    // A forged raw size is refused before anything that large is allocated.
    std::string forged = whole;
    // The size sits 4 bytes into the chunk's head. With all four bytes at 0xff it reads as the
    // same huge number in either byte order.
    for (int i = 0; i < 4; ++i) forged[firstBoundary + 4 + i] = '\xff';
    EXPECT_FALSE(ReplayReader::parse(forged, r, error));
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
}

// The game's side of the channel against the recording: the first request that differs, or an
// answer for a request never sent, stops the replay and says which and on what frame.
TEST(Replay, TheFirstDifferingRequestIsNamedWithItsFrame) {
    const Recording rec = sample();
    struct Case {
        const char* what;
        uint64_t frame;
        std::string url, body;
        std::string says;  // "" = as recorded
    } cases[] = {
        {"as recorded", 4, rec.requests[0].url, rec.requests[0].body, ""},
        {"another body", 4, rec.requests[0].url, "{\"msg\":2}",
         "request 0 (frame 4, http://127.0.0.1:1/API) differs from the recording: the body differs at byte 7"},
        {"another frame", 5, rec.requests[0].url, rec.requests[0].body, "sent on frame 5, recorded on frame 4"},
        {"another URL", 4, "http://127.0.0.1:1/APJ", rec.requests[0].body, "the URL differs at byte 21"},
    };
    for (const auto& c : cases) {
        uint64_t frames = c.frame;
        // Before the transport: it fails what it still holds when it goes.
        std::vector<ve::HttpTransferResult> got;
        auto transport = std::make_shared<ReplayHttpTransport>(rec, frames);
        ve::HttpTransferOrder transfer;
        transfer.type = ve::HttpRequest::Type::POST;
        transfer.url = c.url;
        transfer.body.assign(c.body.begin(), c.body.end());
        transfer.headers = {"Content-Type: json"};
        transport->start(transfer, [&got](ve::HttpTransferResult r) { got.push_back(std::move(r)); });
        if (c.says.empty()) {
            EXPECT_FALSE(transport->diverged()) << c.what << ": " << transport->divergence();
            // The answer is recorded on frame 10, so releasing frame 9 must deliver nothing and
            // releasing frame 10 must deliver it once.
            frames = 9;
            transport->release(frames);
            EXPECT_TRUE(got.empty()) << "an answer before its frame";
            frames = 10;
            transport->release(frames);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(std::string(got[0].body.begin(), got[0].body.end()), "{\"status\":10000}");
            // The next recorded answer is for a request the game never sent.
            frames = 260;
            // Only request 0 was started here, while the recording answers request 1 on this
            // frame, so the release itself has to report the divergence.
            transport->release(frames);
            EXPECT_EQ(transport->divergence(),
                      "the recording answers request 1 on frame 260, but the game has not sent it");
        } else {
            EXPECT_NE(transport->divergence().find(c.says), std::string::npos)
                << c.what << ": " << transport->divergence();
        }
    }
}

// A request id differs from run to run, so its value may change without a divergence, but the
// header has to be there if it was recorded. The last case changes the id as well as Content-Type,
// showing that a new id does not hide a real difference.
TEST(Replay, ARequestIdIsComparedByItsPresenceOnly) {
    Recording rec = sample();
    rec.requests[0].headers = {"Content-Type: json", "X-Request-Id: 1a2b-10-1"};
    struct Case {
        const char* what;
        std::vector<std::string> headers;
        bool diverges;
    } cases[] = {
        {"the same id", {"Content-Type: json", "X-Request-Id: 1a2b-10-1"}, false},
        {"this run's own id", {"Content-Type: json", "X-Request-Id: 9f9f-10-1"}, false},
        {"no id", {"Content-Type: json"}, true},
        {"another header changed", {"Content-Type: text", "X-Request-Id: 9f9f-10-1"}, true},
    };
    for (const auto& c : cases) {
        uint64_t frames = 4;
        auto transport = std::make_shared<ReplayHttpTransport>(rec, frames);
        ve::HttpTransferOrder transfer;
        transfer.type = ve::HttpRequest::Type::POST;
        transfer.url = rec.requests[0].url;
        transfer.body.assign(rec.requests[0].body.begin(), rec.requests[0].body.end());
        transfer.headers = c.headers;
        // The result is dropped because the headers are judged as the order starts; no frame is
        // released in this test.
        transport->start(transfer, [](ve::HttpTransferResult) {});
        EXPECT_EQ(transport->diverged(), c.diverges) << c.what << ": " << transport->divergence();
        if (c.diverges) {
            EXPECT_NE(transport->divergence().find("the headers differ"), std::string::npos) << c.what;
        }
    }
}
