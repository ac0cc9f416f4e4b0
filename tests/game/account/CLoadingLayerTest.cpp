/*
 * Plays a scripted server against the loading scene and follows it from its first request to the
 * scene that comes next. Opening the scene sends five requests at once; a test then answers them
 * by index, steps frames, and reads the step counters, the bar and the scene id. The totals add
 * one step per listed video still missing from the writable folder, 21 steps that need no data
 * answer, and four for the data answers, so 25 with nothing to copy. The data manager's video list
 * outlives a scene, so tests that reopen the scene clear it or count with it.
 */
#include <fstream>

#include "AccountFixture.h"
#include "account/CLoadingLayer.h"
#include "engine/render/Label.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "house/HourseArt.h"
#include "engine/ui/LoadingBar.h"

namespace {

using namespace accounttest;
namespace fs = std::filesystem;

// The answers of a whole loading chain, in the order it asks.
const char* const kChainKeys[] = {"KRV_00001143", "KRV_00001103", "KRV_00001106", "KRV_00001123",
                                  "KRV_00001114"};

class CLoadingLayerTest : public AccountTest {
protected:
    // The id must be set before a test opens the scene, because the chain's requests carry it; the
    // first test looks for it as the string "42".
    void SetUp() override {
        AccountTest::SetUp();
        CDataManager::getInstance()->getUserInfoData()->UserID = 42;
    }
    // The single frame lets the new scene take over before the layer is looked up. The result is a
    // plain pointer, so a test that reads the layer after a scene switch has to hold it in a
    // RefPtr.
    CLoadingLayer* openLoading() {
        CSceneManager::getInstance()->runLoadingScene();
        frames(1);
        return layer();
    }
    CLoadingLayer* layer() {
        return scene() ? dynamic_cast<CLoadingLayer*>(scene()->getChildByName(CLoadingLayer::kNodeName))
                       : nullptr;
    }
    // Builds the answer body by plain concatenation: no URLs give [], two give two objects with a
    // comma between. Nothing is escaped, so a URL must not contain quotes or backslashes.
    static std::string videoList(const std::vector<std::string>& urls) {
        std::string body = "[";
        for (size_t i = 0; i < urls.size(); ++i)
            body += (i ? "," : "") + std::string(R"({"AnchorVideoUrl":")") + urls[i] + "\"}";
        return ok(body + "]");
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line runs. An existing file is replaced.
    static void put(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, so comparing the result with non-empty bytes also
    // proves that the file exists.
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Answers request k once it has been sent, then lets its answer arrive.
    void answerNext(size_t k, const std::string& body) {
        // Indices start at zero, so request k exists once the count is above k. A failed assertion
        // leaves only this helper; the calling test carries on.
        ASSERT_TRUE(frameUntil([&] { return transport->requestCount() > k; }))
            << "request " << k << " never sent";
        transport->answer(k, Answer::ok(body));
        frames(2);
    }
    // Answers the four data requests after the video list.
    void answerDataRequests() {
        // Index 0 is the video list, which has to be answered first: the layer takes no data
        // answer up before it.
        for (size_t k = 1; k <= 4; ++k) answerNext(k, ok());
    }
};

TEST_F(CLoadingLayerTest, WithEveryVideoPresentTheBarRuns25StepsToTheMainScene) {
    put(writable / "a1_v1.mp4", "one");
    put(writable / "a2_v1.mp4", "two");
    ve::RefPtr<CLoadingLayer> l(openLoading());  // checked after the switch too
    ASSERT_TRUE(l);
    ve::RefPtr<ve::LoadingBar> bar(l->getProgressBar());
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->getPercent(), 1);
    ve::RefPtr<ve::Node> spark(l->getChildByTag(CLoadingLayer::kSparkTag));
    ASSERT_TRUE(spark);
    EXPECT_EQ(spark->getLocalZOrder(), 1);
    // The left edge is worked out from the middle of the bar. The spark keeps 5 units to the right
    // of the filled end, here at the start and again at 100 percent.
    const float barLeft = bar->getPositionX() - bar->getSize().width / 2;
    EXPECT_FLOAT_EQ(spark->getPositionX(), barLeft + 5);
    EXPECT_FLOAT_EQ(spark->getPositionY(), bar->getPositionY());

    // Every request of the chain is out before the first answer.
    ASSERT_EQ(transport->requestCount(), 5u);
    // One entry is a full URL and the other a bare name; both must be matched to the files in the
    // writable folder by their last part.
    answerNext(0, videoList({"http://cdn.example/v/a1_v1.mp4", "a2_v1.mp4"}));
    EXPECT_EQ(l->getTotalSteps(), 25);
    EXPECT_FLOAT_EQ(l->getStepAdvance(), bar->getSize().width / 25);
    // No data request is answered yet, so the count comes to rest at 21 and the last four steps
    // stay open.
    ASSERT_TRUE(frameUntil([&] { return l->getFinishedSteps() == 21; }));
    EXPECT_EQ(static_cast<int>(bar->getPercent()), 84);  // 21 / 25
    for (const char* sheet : {"texiao0001.png", "VesmoraProject0_loading.png", "qishimeili_loading.png"})
        EXPECT_TRUE(ve::SpriteFrameCache::getInstance()->hasSpriteFrame(sheet)) << sheet;
    // The backdrop came as the strips of the map's first screen, held for good; not as its sheet.
    const std::vector<std::string> strips = HourseArt::backdropStartFiles();
    // An empty list would let the loop below pass without checking a single strip.
    ASSERT_FALSE(strips.empty());
    // Purging first makes the next check meaningful: a strip still in the cache afterwards is in
    // use by someone and was not merely left over from loading.
    ve::TextureCache::getInstance()->removeUnusedTextures();
    for (const std::string& f : strips) EXPECT_NE(ve::TextureCache::getInstance()->getTextureForKey(f), nullptr) << f;
    EXPECT_EQ(HourseArt::holdBackdropStart(), strips.size());
    EXPECT_EQ(ve::TextureCache::getInstance()->getTextureForKey("beijing.png"), nullptr);
    EXPECT_FALSE(ve::SpriteFrameCache::getInstance()->hasSpriteFrame("UI_zhucj1.png"));
    EXPECT_EQ(l->getChildByName(CLoadingLayer::kVideoLabelName), nullptr);

    answerDataRequests();
    EXPECT_EQ(l->getFinishedSteps(), 25);
    EXPECT_FLOAT_EQ(bar->getPercent(), 100);
    EXPECT_NEAR(spark->getPositionX(), barLeft + bar->getSize().width + 5, 1e-3);  // the bar's right end
    // The last step and the scene switch are a frame apart, which is why the bar can still be
    // checked at 100 percent above.
    frames(1);
    EXPECT_EQ(sceneId(), SCENE_MAIN);

    std::vector<std::string> keys = requestKeys();
    keys.resize(5);  // the main scene asks for more of its own
    // Had fewer than five requests been sent, the resize would have padded the list with empty
    // strings and this comparison would fail, so the loop below can index the requests freely.
    ASSERT_EQ(keys, std::vector<std::string>(std::begin(kChainKeys), std::end(kChainKeys)));
    for (size_t k = 1; k <= 4; ++k) {
        // Index 3, KRV_00001123, is the one data request that is checked for CFID 2 instead of the
        // user id.
        Json::Value v = request(k)["value"];
        if (k == 3)
            EXPECT_EQ(v["CFID"].asInt(), 2);
        else
            EXPECT_EQ(v["Krvos"].asString(), "42") << kChainKeys[k];
    }
}

// One listed video is in place and three exist only as shipped copies, so the total is 25 + 3 =
// 28. a1_v2.mp4 has to be copied although a1_v1.mp4 is there: another version is another file.
TEST_F(CLoadingLayerTest, ThreeMissingVideosAreCopiedBeforeAnyTextureLoads) {
    put(writable / "a1_v1.mp4", "kept");
    const std::vector<std::string> missing = {"a1_v2.mp4", "a2_v1.mp4", "a4_v7.mp4"};
    // The tail holds a zero byte and a 0xff byte, so a copy that stops at a terminator or converts
    // text would be noticed. The explicit length 3 keeps the zero byte from ending the string
    // early.
    for (const std::string& m : missing)
        put(shipped / m, "video bytes of " + m + std::string("\0\x01\xff", 3));

    ve::RefPtr<CLoadingLayer> l(openLoading());
    std::vector<std::string> urls = {"a1_v1.mp4"};
    for (const std::string& m : missing) urls.push_back("http://cdn.example/" + m);
    transport->answer(0, Answer::ok(videoList(urls)));
    ASSERT_TRUE(frameUntil([&] { return l->getTotalSteps() > 0; }));

    EXPECT_EQ(l->getTotalSteps(), 28);
    // By the time the total is known the three copies are already counted, ahead of the texture
    // steps.
    EXPECT_EQ(l->getFinishedSteps(), 3);
    for (const std::string& m : missing) {
        EXPECT_EQ(read(writable / m), "video bytes of " + m + std::string("\0\x01\xff", 3)) << m;
        EXPECT_FALSE(fs::exists(shipped / m)) << m;  // the shipped copy is removed
    }
    EXPECT_EQ(read(writable / "a1_v1.mp4"), "kept");
    auto* label = dynamic_cast<ve::Label*>(l->getChildByName(CLoadingLayer::kVideoLabelName));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), CommonFunction::getChineseStringByKey("zhengzaixiazai"));
    EXPECT_EQ(label->getPosition(), ve::Vec2(320, 30));

    // Every copy is logged before the first texture is.
    size_t lastCopy = 0, firstTexture = logLines.size();
    // firstTexture starts past the last line, so it stays there if no texture has been logged yet,
    // while lastCopy ends on the latest copy line.
    for (size_t i = 0; i < logLines.size(); ++i) {
        if (logLines[i].find("videos left to copy") != std::string::npos) lastCopy = i;
        if (logLines[i].find("textures loaded") != std::string::npos)
            firstTexture = std::min(firstTexture, i);
    }
    // Needed beside the order check: with no copy line at all lastCopy would stay 0 and could
    // still compare as smaller.
    EXPECT_TRUE(logged("0 videos left to copy"));
    EXPECT_LT(lastCopy, firstTexture);

    answerDataRequests();
    EXPECT_EQ(l->getFinishedSteps(), 28);
    EXPECT_FLOAT_EQ(l->getProgressBar()->getPercent(), 100);
    frames(1);
    EXPECT_EQ(sceneId(), SCENE_MAIN);
}

TEST_F(CLoadingLayerTest, OnlyTheAppsOwnResourcesLoseTheirShippedCopy) {
    struct Case {
        bool owned;  // the app's own copy, or a folder lent to it (the desktop's source tree)
        bool shippedStays;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.owned ? "owned" : "lent");
        // Both passes use the same video. Without clearing the list and deleting the copied file,
        // the second pass would find the video in place, listed twice, and copy nothing.
        CDataManager::getInstance()->getVideoList()->clear();
        fs::remove(writable / "a3_v1.mp4");
        put(shipped / "a3_v1.mp4", "three");
        ve::FileUtils::getInstance()->setResourcesOwned(c.owned);
        ve::RefPtr<CLoadingLayer> l(openLoading());
        // The transport is kept over both passes, so the newest chain begins five before the end:
        // index 0 in the first pass, 5 in the second.
        const size_t asked = transport->requestCount() - 5;
        ASSERT_EQ(requestKey(asked), "KRV_00001143");
        transport->answer(asked, Answer::ok(videoList({"http://x/a3_v1.mp4"})));
        ASSERT_TRUE(frameUntil([&] { return l->getFinishedSteps() >= 1; }));
        // The flag sits on a shared instance and outlives the layer, so it is put back as soon as
        // the copy is through.
        ve::FileUtils::getInstance()->setResourcesOwned(true);
        EXPECT_EQ(l->getTotalSteps(), 26);
        EXPECT_EQ(read(writable / "a3_v1.mp4"), "three");
        EXPECT_EQ(fs::exists(shipped / "a3_v1.mp4"), c.shippedStays);
        EXPECT_TRUE(logged("0 videos left to copy"));
    }
}

TEST_F(CLoadingLayerTest, AVideoThatCannotBePutInPlaceIsSkippedAndCounted) {
    // Neither here nor shipped, a name that is no file name, and one that is fine.
    put(shipped / "a5_v1.mp4", "five");
    ve::RefPtr<CLoadingLayer> l(openLoading());
    transport->answer(0,
                      Answer::ok(videoList({"http://x/nowhere.mp4", "http://x/..", "http://x/a5_v1.mp4"})));
    ASSERT_TRUE(frameUntil([&] { return l->getTotalSteps() > 0; }));
    // Skipped videos count like copied ones, 25 + 3 = 28. If they did not, the finished steps
    // could never reach the total and the main scene would not open.
    EXPECT_EQ(l->getTotalSteps(), 28);
    EXPECT_EQ(l->getFinishedSteps(), 3);
    EXPECT_TRUE(logged("video \"nowhere.mp4\" is not in the resources; skipped"));
    EXPECT_EQ(read(writable / "a5_v1.mp4"), "five");
    EXPECT_FALSE(fs::exists(writable / "nowhere.mp4"));

    answerDataRequests();
    frames(1);
    EXPECT_EQ(sceneId(), SCENE_MAIN);
}

TEST_F(CLoadingLayerTest, ASecondLoginInOneProcessFindsTheVideosCopiedByTheFirst) {
    put(shipped / "a1_v1.mp4", "one");
    ve::RefPtr<CLoadingLayer> first(openLoading());
    answerNext(0, videoList({"http://x/a1_v1.mp4"}));
    EXPECT_EQ(first->getTotalSteps(), 26);
    answerDataRequests();
    ASSERT_TRUE(frameUntil([&] { return sceneId() == SCENE_MAIN; }, 10));

    // The stored list keeps growing: the URL is now listed, and found, twice.
    const size_t before = transport->requestCount();
    ve::RefPtr<CLoadingLayer> second(openLoading());
    ASSERT_TRUE(frameUntil([&] { return transport->requestCount() > before; }));
    // The main scene sends requests of its own, so the second chain's video request need not sit
    // exactly at the old count and is searched for by key. The search has no end of its own and
    // relies on that request having been sent.
    size_t videoRequest = before;
    while (requestKey(videoRequest) != "KRV_00001143") ++videoRequest;
    transport->answer(videoRequest, Answer::ok(videoList({"http://x/a1_v1.mp4"})));
    ASSERT_TRUE(frameUntil([&] { return second->getTotalSteps() > 0; }));
    EXPECT_EQ(CDataManager::getInstance()->getVideoList()->size(), 2u);
    // Both entries name the file the first login copied, so nothing is left to copy and the total
    // is the bare 25, not 26 as before.
    EXPECT_EQ(second->getTotalSteps(), 25);
    EXPECT_TRUE(logged("CLoadingLayer: 2 videos present, 0 to copy"));
}

TEST_F(CLoadingLayerTest, SoundSwitchesOffSilenceTheirChannel) {
    struct Case {
        bool music, effect;
        float musicVolume, effectsVolume;
    };
    for (const Case& c : {Case{false, true, 0, 1}, Case{true, false, 1, 0}, Case{true, true, 1, 1}}) {
        // The volumes outlive a scene. Back at 1, a 0 found after opening comes from this pass and
        // not from the one before.
        ve::Audio::getInstance()->setBackgroundMusicVolume(1);
        ve::Audio::getInstance()->setEffectsVolume(1);
        ve::Settings::getInstance()->setBool("set_music", c.music);
        ve::Settings::getInstance()->setBool("set_effect", c.effect);
        openLoading();
        EXPECT_FLOAT_EQ(ve::Audio::getInstance()->getBackgroundMusicVolume(), c.musicVolume) << c.music;
        EXPECT_FLOAT_EQ(ve::Audio::getInstance()->getEffectsVolume(), c.effectsVolume) << c.effect;
    }
}

TEST_F(CLoadingLayerTest, AServerErrorStopsTheChainWhereItIs) {
    ve::RefPtr<CLoadingLayer> l(openLoading());
    answerNext(0, videoList({}));
    ASSERT_TRUE(frameUntil([&] { return l->getFinishedSteps() == 21; }));
    // Index 1 is the first data answer, so the error arrives with the textures done and four steps
    // still open.
    transport->answer(1, Answer::ok(error("KRV_ERROR_1204")));
    frames(2);
    ASSERT_NE(errorBox(), nullptr);
    // The box shows the table's text for the key, or the bare key when the table has no entry.
    std::string expected = CommonFunction::getStringFromTable("ErrorCode.plist", "KRV_ERROR_1204");
    EXPECT_EQ(boxText(errorBox()), expected.empty() ? "KRV_ERROR_1204" : expected);
    frames(60);
    EXPECT_EQ(transport->requestCount(), 5u);
    EXPECT_EQ(l->getFinishedSteps(), 21);
    EXPECT_EQ(sceneId(), SCENE_LOADING);
    confirm(errorBox());
    frames(10);
    EXPECT_EQ(sceneId(), SCENE_LOADING);

    // The keep-alive started on entering runs on regardless.
    seconds(50);
    // Five chain requests plus one keep-alive. Its index, 5, follows the chain's 0 to 4.
    ASSERT_EQ(transport->requestCount(), 6u);
    EXPECT_EQ(requestKey(5), "KRV_00001121");
}

TEST_F(CLoadingLayerTest, ANetworkFailureInTheChainOffersTheWayBackToLogin) {
    struct Case {
        const char* what;
        size_t failing;  // request index within the chain
        Answer answer;
    };
    const Case cases[] = {
        {"unmasked user info", 1, Answer::failure()},
        {"masked house offer", 2, Answer::failure()},
        {"unmasked video list", 0, Answer::failure()},
        {"unreadable decoration costs", 4, Answer::ok("<html>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new transport counts from zero again, so the request indices in the table hold in each
        // pass.
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        openLoading();
        // The chain is brought up to the failing request first. With failing at 0 the loop does
        // not run and the video list itself fails.
        for (size_t k = 0; k < c.failing; ++k) answerNext(k, k == 0 ? videoList({}) : ok());
        ASSERT_TRUE(frameUntil([&] { return transport->requestCount() > c.failing; }));
        transport->answer(c.failing, c.answer);
        frames(3);
        // A lost link takes the requests still out with it: they add no box.
        for (size_t k = c.failing + 1; k < 5; ++k) transport->answer(k, Answer::failure());
        frames(3);
        CMessageBox* box = errorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(boxText(box), CommonFunction::getChineseStringByKey("netlinkfail"));
        // Counts the boxes directly on the scene: with the video list failing, four more failures
        // follow and must not add a second box.
        int boxes = 0;
        for (ve::Node* child : scene()->getChildren()) boxes += dynamic_cast<CMessageBox*>(child) != nullptr;
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(sceneId(), SCENE_LOADING);
        confirm(box);
        frames(1);
        EXPECT_EQ(sceneId(), SCENE_LOGIN);
    }
}

TEST_F(CLoadingLayerTest, ALayerThatWasLeftNeverSwitchesScenesLater) {
    // The reference keeps the layer alive after its scene is replaced, so the late answers meet an
    // existing layer and its restraint is really put to the test.
    ve::RefPtr<CLoadingLayer> l(openLoading());
    answerNext(0, videoList({}));
    ASSERT_TRUE(frameUntil([&] { return l->getFinishedSteps() == 21; }));
    CSceneManager::getInstance()->runLoginScene();
    frames(1);
    for (size_t k = 1; k <= 4; ++k) transport->answer(k, Answer::ok(ok()));
    frames(5);
    EXPECT_EQ(sceneId(), SCENE_LOGIN);
    EXPECT_EQ(transport->requestCount(), 5u);
}

TEST_F(CLoadingLayerTest, AnswersArrivingOutOfOrderAreTakenUpInTheChainsOrder) {
    ve::RefPtr<CLoadingLayer> l(openLoading());
    ASSERT_EQ(transport->requestCount(), 5u);
    // The last three data answers come first; nothing moves before the video list.
    for (size_t k = 4; k >= 2; --k) transport->answer(k, Answer::ok(ok()));
    frames(5);
    // The total stays 0 until the video list is taken up, since only then is the number of copies
    // known.
    EXPECT_EQ(l->getTotalSteps(), 0);
    transport->answer(0, Answer::ok(videoList({})));
    // The textures done, the chain waits for the user info although the later answers are in.
    ASSERT_TRUE(frameUntil([&] { return l->getFinishedSteps() == 21; }));
    frames(30);
    EXPECT_EQ(l->getFinishedSteps(), 21);
    EXPECT_EQ(sceneId(), SCENE_LOADING);
    transport->answer(1, Answer::ok(ok()));
    frames(2);
    // One answer moves the count by four, from 21 to 25: the three that came early were kept and
    // are taken up right behind it.
    EXPECT_EQ(l->getFinishedSteps(), 25);
    frames(1);
    EXPECT_EQ(sceneId(), SCENE_MAIN);
}

}  // namespace
