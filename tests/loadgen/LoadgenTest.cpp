/*
 * Checks the loading of load-test profiles and the bookkeeping of a run. The shipped profiles must
 * load, while malformed ones, written to temporary files, must be refused with a message that
 * points to the fault. The recorder gets answers and errors before, during and after measuring,
 * which separates the totals of the run from the figures of the window, and the window's latencies
 * are then summarized.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Profile.h"
#include "Recorder.h"

namespace {

// mkstemp creates the file and overwrites the six X in place, so name has to be a writable array.
// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the path is returned. Removing the file is left to the caller.
std::string writeTemp(const std::string& text) {
    char name[] = "/tmp/vesmora-profile-XXXXXX";
    int fd = mkstemp(name);
    std::ofstream(name) << text;
    if (fd >= 0) ::close(fd);
    return name;
}

}  // namespace

TEST(LoadgenProfile, ReadsTheShippedProfilesAndRefusesMalformedOnes) {
    for (const char* shipped : {"day.json", "smoke.json"}) {
        Profile p;
        std::string err;
        EXPECT_TRUE(p.load(std::string(VESMORA_SOURCE_DIR) + "/bench/profiles/" + shipped, err)) << shipped << err;
        EXPECT_FALSE(p.activities.empty());
    }
    struct Case {
        const char* json;
        const char* error;  // part of the message, or empty when it loads
    };
    // In the last case both ranges are in order on their own, but a match of 35 seconds would
    // outlast the shortest interval of 30.
    const Case cases[] = {
        {R"({"activities": {"ranks": 1}, "think_seconds": [1, 2]})", ""},
        {R"([1, 2])", "not a JSON object"},
        {R"({"activities": {}})", "activities"},
        {R"({"activities": {"dance": 1}})", "unknown activity \"dance\""},
        {R"({"activities": {"ranks": -1}})", "weight"},
        {R"({"activities": {"ranks": 1}, "think_seconds": [5, 2]})", "think_seconds"},
        {R"({"activities": {"ranks": 1}, "think_seconds": "5"})", "think_seconds"},
        {R"({"activities": {"ranks": 1}, "heartbeat_seconds": 0})", "heartbeat_seconds"},
        {R"({"activities": {"ranks": 1}, "match_every_seconds": [30, 40], "match_seconds": [20, 35]})",
         "match_seconds"},
    };
    for (const Case& c : cases) {
        std::string path = writeTemp(c.json);
        Profile p;
        std::string err;
        bool ok = p.load(path, err);
        std::remove(path.c_str());
        if (*c.error == 0) {
            EXPECT_TRUE(ok) << c.json << ": " << err;
        } else {
            EXPECT_FALSE(ok) << c.json;
            EXPECT_NE(err.find(c.error), std::string::npos) << c.json << ": " << err;
        }
    }
}

TEST(LoadgenRecorder, RefusalsAreAnswersErrorsAreCountedEvenOutsideTheWindow) {
    Recorder r;
    r.error("1102 login", 10, "connect: refused");  // before measuring: counted in the run only
    r.setMeasuring(true);
    // Latencies go in as microseconds and are summarized in milliseconds: these are 100 answers of
    // 1 to 100 ms.
    for (uint32_t us = 1000; us <= 100000; us += 1000) r.answer("1103 user info", us, {});
    r.answer("1166 grab", 500, "KRV_ERROR_2818");
    r.error("1166 grab", 700, "HTTP 503");
    r.setMeasuring(false);
    r.answer("1166 grab", 500, "KRV_ERROR_2818");

    // The totals cover the whole run: one error before the window and one inside it. The answers
    // are the 100 above plus two refusals, one inside the window and one after it. The window
    // below therefore shows just one refusal.
    EXPECT_EQ(r.totalErrors(), 2);
    EXPECT_EQ(r.totalAnswers(), 102);
    const auto& grab = r.window().at("1166 grab");
    EXPECT_EQ(grab.refused, 1);
    EXPECT_EQ(grab.errors, 1);
    EXPECT_EQ(grab.refusals.at("KRV_ERROR_2818"), 1);
    EXPECT_EQ(grab.errorKinds.at("HTTP 503"), 1);
    EXPECT_EQ(r.window().count("1102 login"), 0u);

    std::vector<uint32_t> us = r.window().at("1103 user info").latencyUs;
    Recorder::Summary s = Recorder::summarize(us);
    EXPECT_EQ(s.count, 100);
    // The median of 1 to 100 may be taken as 50, 50.5 or 51 depending on the percentile rule, and
    // the tolerances accept any of these.
    EXPECT_NEAR(s.p50, 50.5, 0.6);
    EXPECT_NEAR(s.p95, 95, 1.1);
    EXPECT_NEAR(s.p99, 99, 1.1);
    EXPECT_DOUBLE_EQ(s.max, 100);
    std::vector<uint32_t> none;
    // An empty list has to be summarized without reading an element.
    EXPECT_EQ(Recorder::summarize(none).count, 0);
}
