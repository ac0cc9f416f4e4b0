/*
 * Checks downloads to disk, and the images built on them, against a scripted transport in place of
 * the network. A test starts a download, answers the request by its index, runs a few frames so
 * the answer is handled, and then compares the recorded callback, the files in the writable folder
 * and the log. A request has to be sent before it can be answered, and results are read after the
 * frames. Cut downloads are followed through a ".part" file and its ".part.etag" companion, which
 * decide what the next request asks for.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "../GameStage.h"
#include "app/CDeploymentSettings.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/render/Sprite.h"
#include "net/CHttpFile.h"
#include "net/CHttpImage.h"

namespace {

namespace fs = std::filesystem;
using Answer = ve::ScriptedHttpTransport::Answer;

const std::string kPng = VESMORA_SOURCE_DIR "/resources/GameFont/Number.png";

// Reads in binary mode through a stream buffer iterator, so whitespace and line ends arrive
// unchanged. A file that can't be opened gives "", the same as an empty one.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records what a download reported.
class Receiver : public ve::Ref {
public:
    explicit Receiver(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Receiver() override {
        if (destroyed_) ++*destroyed_;
    }
    // Copies the info instead of keeping the pointer, so a test can look at it after the callback
    // has returned. With null, last keeps its former value, so gotInfo has to be checked first.
    void onFile(HttpFileInfo* info) {
        ++calls;
        gotInfo = info != nullptr;
        if (info) last = *info;
    }
    int calls = 0;
    bool gotInfo = false;
    HttpFileInfo last;

private:
    int* destroyed_;
};

class HttpFileTest : public gametest::GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        dir = writable.string();
    }
    std::string dir;
    // The download's own lines; the engine's client and other tests' late requests log too.
    std::vector<std::string> downloadLog() const {
        std::vector<std::string> own;
        // rfind with start 0 can match at position 0 alone, which makes it a starts-with test; a
        // prefix in the middle of a line doesn't count.
        for (const std::string& line : logLines)
            if (line.rfind("CHttpFile: ", 0) == 0 || line.rfind("CWebFile: ", 0) == 0) own.push_back(line);
        return own;
    }
};

TEST_F(HttpFileTest, DownloadWritesIntoTheWritableFolderAndReports) {
    ve::RefPtr<Receiver> r(new Receiver());
    // A new object starts with one reference of its own and the RefPtr adds another; releasing the
    // first leaves the RefPtr as the test's hold on it.
    r->release();
    // umask can't be read without being set, so it is set to 0 and put back at once. The folder
    // check needs it: 0740 stays 0740 under a mask of 022 and becomes 0700 under 077.
    const mode_t mask = umask(0);
    umask(mask);
    CHttpFile* file = CHttpFile::create("http://img.test/face/u9.png", "portraits\\small");
    ASSERT_NE(file, nullptr);
    file->SetHandler(r.get(), &Receiver::onFile);

    // Both folder levels exist (mode 0740), but the file goes straight into the writable folder.
    struct stat st{};
    ASSERT_EQ(::stat((dir + "/portraits/small").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0740u & ~static_cast<unsigned>(mask));
    ASSERT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(transport->request(0).type, ve::HttpRequest::Type::GET);
    EXPECT_EQ(transport->request(0).url, "http://img.test/face/u9.png");
    EXPECT_EQ(transport->request(0).tag, "portraits/small/http://img.test/face/u9.png");

    transport->answer(0, Answer::ok("not found page", 404));
    frames(2);
    ASSERT_EQ(r->calls, 1);
    ASSERT_TRUE(r->gotInfo);
    EXPECT_EQ(r->last.responseCode, 404);  // an error status still writes the body
    EXPECT_EQ(r->last.localPath, dir + "/u9.png");
    EXPECT_EQ(r->last.fileName, "u9.png");
    EXPECT_EQ(r->last.extension, "png");
    EXPECT_EQ(r->last.url, "http://img.test/face/u9.png");
    EXPECT_EQ(readAll(dir + "/u9.png"), "not found page");
    EXPECT_FALSE(fs::exists(dir + "/portraits/small/u9.png"));
    const std::vector<std::string> expectedLog = {"CHttpFile: portraits/small/http://img.test/face/u9.png completed",
                                                  "CWebFile: response code: 404", "CWebFile: Http file download end."};
    EXPECT_EQ(downloadLog(), expectedLog);
}

TEST_F(HttpFileTest, FailuresAndRefusedNamesReportNoFile) {
    struct Case {
        const char* url;
        Answer answer;
    };
    // The first case fails in the transport. The other three get a good answer, but what follows
    // the last "/" of the URL is "", "." or "..", none of which can name a file.
    const Case cases[] = {
        {"http://img.test/a.png", Answer::failure()},
        {"http://img.test/dir/", Answer::ok("x")},
        {"http://img.test/dir/.", Answer::ok("x")},
        {"http://img.test/dir/..", Answer::ok("x")},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        logLines.clear();
        ve::RefPtr<Receiver> r(new Receiver());
        r->release();
        CHttpFile::create(cases[k].url, "")->SetHandler(r.get(), &Receiver::onFile);
        // k serves as case number and request number at once. That works because a case sends
        // exactly one request; a repeat after the failure would shift the numbers.
        transport->answer(k, cases[k].answer);
        frames(2);
        EXPECT_EQ(r->calls, 1) << cases[k].url;
        EXPECT_FALSE(r->gotInfo) << cases[k].url;
        if (k == 0) {
            const std::vector<std::string> own = downloadLog();
            ASSERT_EQ(own.size(), 4u);
            EXPECT_EQ(own[0], "CHttpFile: http://img.test/a.png completed");
            EXPECT_EQ(own[1].rfind("CWebFile: response code: ", 0), 0u) << own[1];
            EXPECT_EQ(own[2], "CWebFile: response failed");
            EXPECT_EQ(own[3].rfind("CWebFile: error buffer: ", 0), 0u) << own[3];
        }
    }
    // Nothing but the (empty) writable folder itself was touched.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(HttpFileTest, EmptyUrlSendsNothing) {
    EXPECT_NE(CHttpFile::create("", "x"), nullptr);
    EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(HttpFileTest, HandlerTargetLivesUntilTheAnswer) {
    int destroyed = 0;
    Receiver* r = new Receiver(&destroyed);
    CHttpFile::create("http://img.test/b.png", "")->SetHandler(r, &Receiver::onFile);
    // From here the test holds no reference, so a count of 0 below proves that the request retains
    // its target.
    r->release();
    frames(1);  // the autorelease pool lets go of the CHttpFile; the request keeps it
    EXPECT_EQ(destroyed, 0);
    transport->answer(0, Answer::ok("png bytes"));
    frames(2);
    EXPECT_EQ(destroyed, 1);
}

class HttpImageTest : public HttpFileTest {};

TEST_F(HttpImageTest, LocalCopyIsShownWithoutNetworkAndStretchedToTheBox) {
    // The copy has to be there before create. The image looks for the last part of its path, so
    // "users/9/face.png" finds "face.png" directly in the writable folder.
    fs::copy_file(kPng, dir + "/face.png");
    ve::Scene* scene = ve::Scene::create();
    ve::Director::getInstance()->runWithScene(scene);
    frames(1);
    CHttpImage* image = CHttpImage::create("users/9/face.png", ve::Size(100, 50));
    scene->addChild(image);
    EXPECT_EQ(transport->requestCount(), 0u);
    ve::Sprite* sprite = image->getSprite();
    ASSERT_NE(sprite, nullptr);
    const ve::Size size = sprite->getContentSize();
    ASSERT_GT(size.width, 0);
    // Width and height are scaled separately, without keeping proportions: a 200 by 25 picture
    // would get 0.5 and 2 to fill 100 by 50.
    EXPECT_FLOAT_EQ(sprite->getScaleX() * size.width, 100);
    EXPECT_FLOAT_EQ(sprite->getScaleY() * size.height, 50);
}

TEST_F(HttpImageTest, MissingCopyIsDownloadedOnceAndShown) {
    CDeploymentSettings::getInstance()->setImageServerUrl("http://img.test/");
    ve::Scene* scene = ve::Scene::create();
    ve::Director::getInstance()->runWithScene(scene);
    frames(1);
    CHttpImage* image = CHttpImage::create("face2.png", ve::Size(64, 64));  // no '/': the whole path is the name
    scene->addChild(image);
    ASSERT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(transport->request(0).url, "http://img.test/face2.png");
    transport->answer(0, Answer::ok(readAll(kPng)));
    frames(2);
    EXPECT_TRUE(fs::exists(dir + "/face2.png"));
    const ve::Size size = image->getSprite()->getContentSize();
    ASSERT_GT(size.width, 0);
    EXPECT_FLOAT_EQ(image->getSprite()->getScaleX() * size.width, 64);

    // Shown from the copy next time.
    scene->addChild(CHttpImage::create("elsewhere/face2.png", ve::Size(10, 10)));
    // Still one: the folder differs, but "face2.png" is the same last part, so the copy just
    // downloaded is used.
    EXPECT_EQ(transport->requestCount(), 1u);
    CDeploymentSettings::getInstance()->setImageServerUrl(CDeploymentSettings::kDefaultImageServerUrl);
}

TEST_F(HttpImageTest, ImageRemovedBeforeItsAnswerIsNotCalledDead) {
    ve::Scene* scene = ve::Scene::create();
    ve::Director::getInstance()->runWithScene(scene);
    frames(1);
    CHttpImage* image = CHttpImage::create("face3.png", ve::Size(64, 64));
    scene->addChild(image);
    image->removeFromParent();
    // The frame empties the autorelease pool after the removal, so neither scene nor pool holds
    // the image when the answer comes.
    frames(1);
    transport->answer(0, Answer::ok(readAll(kPng)));
    EXPECT_NO_FATAL_FAILURE(frames(2));
}

// A header a transfer carries ("Range", "If-Range"); "" without one.
std::string headerOf(const ve::HttpTransferOrder& t, const std::string& name) {
    // The prefix includes ": " and must stand at the start, so asking for "Range" doesn't pick up
    // "If-Range". The comparison is case-sensitive.
    for (const std::string& h : t.headers)
        if (h.rfind(name + ": ", 0) == 0) return h.substr(name.size() + 2);
    return {};
}
std::string rangeOf(const ve::HttpTransferOrder& t) { return headerOf(t, "Range"); }

// Follows ten bytes over three requests. Four arrive before the first cut, so the second request
// starts at 4; two more arrive, so the third starts at 6 and brings the last four.
TEST_F(HttpFileTest, ACutDownloadGoesOnWithARangeToTheWholeFile) {
    ve::RefPtr<Receiver> r(new Receiver());
    r->release();
    CHttpFile::create("http://img.test/v/clip.mp4", "")->SetHandler(r.get(), &Receiver::onFile);
    EXPECT_EQ(rangeOf(transport->request(0)), "");
    EXPECT_EQ(transport->request(0).connectTimeoutSeconds, CHttpFile::kConnectTimeout);
    EXPECT_EQ(transport->request(0).readTimeoutSeconds, CHttpFile::kReadTimeout);
    EXPECT_EQ(transport->request(0).totalTimeoutSeconds, 0);
    transport->answer(0, Answer::cut("0123", 200, {"ETag: \"a-1\""}));
    frames(2);
    ASSERT_EQ(transport->requestCount(), 2u);
    EXPECT_EQ(rangeOf(transport->request(1)), "bytes=4-");
    // Only the rest of the same version: another one comes whole.
    EXPECT_EQ(headerOf(transport->request(1), "If-Range"), "\"a-1\"");
    EXPECT_TRUE(transport->request(1).freshConnection);
    EXPECT_EQ(r->calls, 0);
    EXPECT_FALSE(fs::exists(dir + "/clip.mp4"));  // a part never passes for the file
    // The header announces six bytes, 4 to 9, but two arrive; the next offset has to come from the
    // bytes received.
    transport->answer(1, Answer::cut("45", 206, {"Content-Range: bytes 4-9/10"}));
    frames(2);
    ASSERT_EQ(transport->requestCount(), 3u);
    EXPECT_EQ(rangeOf(transport->request(2)), "bytes=6-");
    transport->answer(2, Answer::ok("6789", 206).withHeaders({"Content-Range: bytes 6-9/10"}));
    frames(2);
    ASSERT_EQ(r->calls, 1);
    ASSERT_TRUE(r->gotInfo);
    EXPECT_EQ(readAll(dir + "/clip.mp4"), "0123456789");
    EXPECT_FALSE(fs::exists(dir + "/clip.mp4.part"));
    EXPECT_FALSE(fs::exists(dir + "/clip.mp4.part.etag"));
}

TEST_F(HttpFileTest, APartLeftByAnEarlierRunIsResumedOrDropped) {
    struct Case {
        const char* name;
        // Answers and ranges run in step: entry k belongs to request k, and an empty range means
        // the whole file is asked for.
        std::vector<Answer> answers;
        std::vector<std::string> ranges;  // of each request
        std::string file;                 // "" when the download failed
        bool partLeft;
    };
    // The part on disk starts as "ab", two bytes, hence "bytes=2-" first. A 206 that starts at 2
    // is appended, giving "abcdef". A 200 replaces the part. A 416, or a 206 that starts at 0,
    // drops it and leads to a request without a range. Cuts move the offset from 2 to 3 to 4;
    // after the third the download fails and the part stays.
    const std::vector<Case> cases = {
        {"the rest", {Answer::ok("cdef", 206).withHeaders({"Content-Range: bytes 2-5/6"})}, {"bytes=2-"}, "abcdef", false},
        {"the server sends the whole file (another version)", {Answer::ok("ABCDEF")}, {"bytes=2-"}, "ABCDEF", false},
        {"the part is longer than the file now",
         {Answer::ok("", 416).withHeaders({"Content-Range: bytes */1"}), Answer::ok("Z")}, {"bytes=2-", ""}, "Z", false},
        {"a range that does not join the part",
         {Answer::ok("xyz", 206).withHeaders({"Content-Range: bytes 0-2/3"}), Answer::ok("xyz")}, {"bytes=2-", ""}, "xyz",
         false},
        {"cut every time: the part stays for the next run",
         {Answer::cut("c", 206, {"Content-Range: bytes 2-5/6"}), Answer::cut("d", 206, {"Content-Range: bytes 3-5/6"}),
          Answer::cut("e", 206, {"Content-Range: bytes 4-5/6"})},
         {"bytes=2-", "bytes=3-", "bytes=4-"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        fs::remove(dir + "/p.png");
        {
            // The inner block closes the stream, so the two bytes are on disk before create looks
            // for the part.
            std::ofstream part(dir + "/p.png.part", std::ios::binary | std::ios::trunc);
            part << "ab";
            std::ofstream(dir + "/p.png.part.etag", std::ios::binary | std::ios::trunc) << "\"v1\"";
        }
        ve::RefPtr<Receiver> r(new Receiver());
        r->release();
        CHttpFile::create("http://img.test/p.png", "")->SetHandler(r.get(), &Receiver::onFile);
        for (size_t k = 0; k < c.answers.size(); ++k) {
            ASSERT_EQ(transport->requestCount(), k + 1);
            EXPECT_EQ(rangeOf(transport->request(k)), c.ranges[k]);
            // The stored tag goes with each range request, although the 206 answers in the cases
            // carry no ETag of their own.
            EXPECT_EQ(headerOf(transport->request(k), "If-Range"), c.ranges[k].empty() ? "" : "\"v1\"");
            transport->answer(k, c.answers[k]);
            frames(2);
        }
        EXPECT_EQ(transport->requestCount(), c.answers.size());
        ASSERT_EQ(r->calls, 1);
        EXPECT_EQ(r->gotInfo, !c.file.empty());
        if (!c.file.empty()) {
            EXPECT_EQ(readAll(dir + "/p.png"), c.file);
        } else {
            EXPECT_FALSE(fs::exists(dir + "/p.png"));
        }
        EXPECT_EQ(fs::exists(dir + "/p.png.part"), c.partLeft);
        EXPECT_EQ(fs::exists(dir + "/p.png.part.etag"), c.partLeft);
        fs::remove(dir + "/p.png.part");
        fs::remove(dir + "/p.png.part.etag");
    }
}

}  // namespace
