/*
 * Tests the screen where a punished player watches the video that was drawn. The title and URL
 * travel through the shared CDataManager record, while the anchor number is passed to create(). A
 * tap on watch ends either in a path added to the fixture's played list or in a message box on the
 * layer, depending on whether the file lies in the writable folder. The other two buttons leave
 * for other scenes.
 */
#include "AnchorFixture.h"
#include "anchor/PunishAnchorLayer.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "mahjong/MatchLayer.h"
#include "ui/CMessageBox.h"

namespace {

using anchortest::AnchorFixture;

class PunishAnchorLayerTest : public AnchorFixture {
protected:
    PunishAnchorLayer* open(unsigned anchor, const std::string& url) {
        // The record is filled before the layer is created, so the layer finds this test's title
        // and URL whenever it reads them.
        stRadVideoData* v = CDataManager::getInstance()->getRadVideoData();
        v->AnchorVideoTitle = "Rainy day";
        v->AnchorVideoUrl = url;
        layer = PunishAnchorLayer::create(anchor);
        stage(layer, SCENE_PUNISH_ANCHOR);
        return layer;
    }
    ve::Widget* w(const char* name) { return layer->getUi()->seekWidgetByName(name); }
    // Finds the first message box directly under the layer; null means that none was opened.
    CMessageBox* box() {
        for (ve::Node* c : layer->getChildren())
            if (auto* b = dynamic_cast<CMessageBox*>(c)) return b;
        return nullptr;
    }
    PunishAnchorLayer* layer = nullptr;
};

TEST_F(PunishAnchorLayerTest, ShowsTheAnchor) {
    open(3, "");
    EXPECT_EQ(dynamic_cast<ve::ImageView*>(w("Image_5"))->getTextureName(), "UI_rw_3.png");
}

TEST_F(PunishAnchorLayerTest, WatchPlaysAFileThatIsAlreadyThere) {
    struct Case {
        const char* url;
        const char* file;
    };
    // A full URL and a bare file name both come down to the last part of the path.
    for (const Case& c : {Case{"http://v.example/videos/a1_v2.mp4", "a1_v2.mp4"}, Case{"a2_v3.mp4", "a2_v3.mp4"}}) {
        // Cleared in each pass, so that the count and played[0] belong to the current case.
        played.clear();
        const std::string path = writableFile(c.file);
        open(1, c.url);
        tap(w("Button_6"));
        ASSERT_EQ(played.size(), 1u) << c.url;
        EXPECT_EQ(played[0], path);
        EXPECT_EQ(box(), nullptr);
    }
}

// A double tap starts one player; once the host's player has had its time, watch plays again.
TEST_F(PunishAnchorLayerTest, ADoubleTapOnWatchStartsOnePlayer) {
    writableFile("a1_v2.mp4");
    open(1, "a1_v2.mp4");
    tap(w("Button_6"));
    tap(w("Button_6"));
    // Half the guard time has passed, so the third tap is still ignored.
    advance(PunishAnchorLayer::kWatchGuardSeconds / 2);
    tap(w("Button_6"));
    EXPECT_EQ(played.size(), 1u);
    // One and a half guard times after the first tap, the button works again.
    advance(PunishAnchorLayer::kWatchGuardSeconds);
    tap(w("Button_6"));
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(PunishAnchorLayerTest, AMissingFileGetsTheInformationBox) {
    // No file is written for this name, which sends the tap to the box instead of the player.
    open(1, "http://v.example/videos/a1_v5.mp4");
    tap(w("Button_6"));
    EXPECT_TRUE(played.empty());
    CMessageBox* b = box();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->hasTwoButtons());
    auto text = [&](const char* n) {
        return dynamic_cast<ve::LabelWidget*>(b->getTouchGroup()->seekWidgetByName(n))->getStringValue();
    };
    EXPECT_EQ(text("Label_title"), CommonFunction::getChineseStringByKey("videoxiazaitishi1"));
    // The message is put together from two fixed texts around the video's title, with the size at
    // the end.
    EXPECT_EQ(text("Label_con"), std::string(CommonFunction::getChineseStringByKey("videoxiazaitishi2")) + "Rainy day" +
                                     CommonFunction::getChineseStringByKey("videoxiazaitishi3") + "2.3M");
}

TEST_F(PunishAnchorLayerTest, VideoFileNamesStayInsideTheWritableFolder) {
    writableFile("a1_v1.mp4");
    struct Case {
        const char* url;
        const char* name;
        bool exists;
    };
    // A trailing slash leaves an empty name. "." and ".." name folders and must not count as
    // videos, although a plain look at the path would find something there.
    const Case cases[] = {
        {"http://v.example/a1_v1.mp4", "a1_v1.mp4", true},
        {"a1_v1.mp4", "a1_v1.mp4", true},
        {"http://v.example/", "", false},
        {"http://v.example/..", "..", false},
        {".", ".", false},
        {"http://v.example/missing.mp4", "missing.mp4", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PunishAnchorLayer::videoFileName(c.url), c.name) << c.url;
        EXPECT_EQ(PunishAnchorLayer::isVideoExist(PunishAnchorLayer::videoFileName(c.url)), c.exists) << c.url;
    }
    // A name with a slash is turned down, even though a1_v1.mp4 lies in the writable folder
    // itself.
    EXPECT_FALSE(PunishAnchorLayer::isVideoExist("sub/a1_v1.mp4"));
}

TEST_F(PunishAnchorLayerTest, BackOpensTheGalleryAndNextAMatchAgainstTheSameAnchor) {
    open(5, "");
    tap(w("Button_3"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MATCH);
    // The anchor number is handed to the gallery through this static, so it opens on the same
    // anchor.
    EXPECT_EQ(MatchLayer::curpage_index, 5);

    // The first tap has already switched scenes, so the layer is staged anew for the second
    // button.
    open(5, "");
    tap(w("Button_2"));
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
    EXPECT_EQ(CSceneManager::getInstance()->getRunningScene()->getChildByName("CPlayLayer") != nullptr, true);
}

}  // namespace
