#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "ShellUiFixture.h"
#include "engine/core/Geometry.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "profile/CUserInfoLayer.h"
#include "social/FindDialogLayer.h"
#include "ui/CInputBox.h"

namespace {

class ShellKitTest : public ShellUiFixture {
protected:
    static void collect(ve::Node* node, std::vector<ve::Button*>& out) {
        if (auto* b = dynamic_cast<ve::Button*>(node)) out.push_back(b);
        for (ve::Node* c : node->getChildren()) collect(c, out);
    }
    static std::vector<ve::Button*> buttonsOf(ve::Widget* root) {
        std::vector<ve::Button*> out;
        if (root) collect(root, out);
        return out;
    }
    static ve::Widget* load(const std::string& file) {
        ve::Widget* root = ve::LayoutReader::widgetFromFile(file);
        if (root) keep_.emplace_back(root);
        return root;
    }
    // The body colour of a sheet frame: its centre column, 60 % down (below the gloss).
    static ve::Color4B body(const std::string& frameName) {
        ve::SpriteFrame* f = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        if (!f || !f->getTexture()) return {0, 0, 0, 0};
        const ve::Rect& r = f->getRect();
        return f->getTexture()->getPixel(static_cast<int>(r.origin.x + r.size.width / 2),
                                         static_cast<int>(r.origin.y + r.size.height * 0.6f));
    }
    static double luminance(int r, int g, int b) {
        auto lin = [](int c) {
            const double s = c / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    }
    static double contrast(const ve::Color4B& a, const ve::Color3B& b) {
        const double la = luminance(a.r, a.g, a.b), lb = luminance(b.r, b.g, b.b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }
    static inline std::vector<ve::RefPtr<ve::Widget>> keep_;
    void TearDown() override {
        keep_.clear();
        ShellUiFixture::TearDown();
    }
};

}  // namespace

// Every back key of every designer file is the one icon-only picture: no title printed over its
// arrow, the same size and place everywhere, up in the header.
TEST_F(ShellKitTest, EveryBackKeyIsTheOneArrowPictureWithoutATitle) {
    const std::filesystem::path dir = std::filesystem::path(VESMORA_SOURCE_DIR) / "resources" / "LayoutRes";
    int backs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".ExportJson") continue;
        const std::string file = entry.path().filename().string();
        for (ve::Button* b : buttonsOf(load(file))) {
            const std::string& picture = b->getTextureNormalName();
            if (picture.size() < 9 || picture.compare(picture.size() - 9, 9, "_back.png") != 0) continue;
            SCOPED_TRACE(file + " " + b->getName());
            ++backs;
            EXPECT_EQ(b->getTitleText(), "") << "a title would print over the arrow";
            ve::SpriteFrame* f = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(picture);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->getOriginalSize(), ve::Size(96, 64));
            // One place, top left, wherever the header leaves it free (a friend's home starts with
            // the friend's portrait there).
            if (b->getPositionX() < 320) {
                EXPECT_EQ(b->getPosition(), ve::Vec2(66, 912));
            }
            EXPECT_GE(b->getPositionY(), 840);
        }
    }
    EXPECT_GE(backs, 7);
}

// The candy button's gloss stays above its title: down the picture's middle, from where a centred
// title's glyphs start to the middle, no row is lit apart from the one below it (the gloss's edge).
TEST_F(ShellKitTest, TheCandyGlossEndsAboveTheTitle) {
    std::set<std::string> candy;  // frames drawn from the candy button template
    std::function<void(const Json::Value&)> scan = [&](const Json::Value& v) {
        if (v.isObject()) {
            if (v.isMember("svg") && v["svg"].isString() && v["svg"].asString() == "art/ui/button.svg" &&
                v.isMember("name") && v["name"].isString())
                candy.insert(v["name"].asString());
            for (const std::string& k : v.getMemberNames()) scan(v[k]);
        } else if (v.isArray()) {
            for (const Json::Value& e : v) scan(e);
        }
    };
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VESMORA_SOURCE_DIR) / "assets")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream src(text.str());
        if (Json::parseFromStream(builder, src, &root, &errors)) scan(root);
    }
    const std::filesystem::path dir = std::filesystem::path(VESMORA_SOURCE_DIR) / "resources" / "LayoutRes";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".ExportJson") continue;
        for (ve::Button* b : buttonsOf(load(entry.path().filename().string()))) {
            const std::string& picture = b->getTextureNormalName();
            if (b->getTitleText().empty() || !candy.count(picture)) continue;
            ve::SpriteFrame* f = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(picture);
            if (!f || !f->getTexture() || !f->getTexture()->hasPixels()) continue;
            SCOPED_TRACE(entry.path().filename().string() + " " + b->getName() + " " + picture);
            ++checked;
            const ve::Rect& r = f->getRect();
            const int x = static_cast<int>(r.origin.x + r.size.width / 2), h = static_cast<int>(r.size.height);
            const int top = static_cast<int>(h / 2.0f - 0.42f * b->getTitleFontSize());
            for (int y = std::max(top, 0); y < h / 2; ++y) {
                const ve::Color4B a = f->getTexture()->getPixel(x, static_cast<int>(r.origin.y) + y);
                const ve::Color4B c = f->getTexture()->getPixel(x, static_cast<int>(r.origin.y) + y + 1);
                EXPECT_LT(std::abs(a.r - c.r) + std::abs(a.g - c.g) + std::abs(a.b - c.b), 20) << "row " << y;
            }
        }
    }
    EXPECT_GE(checked, 5);
}

// The shop's and the rank list's tabs: the chosen one (the disabled look) and the others both
// carry their titles at 4.5:1 or better, differ from each other, and the chosen one is not red.
TEST_F(ShellKitTest, TabsReadInBothStatesAndTheChosenOneIsNotRed) {
    struct Row {
        const char* file;
        std::vector<const char*> tabs;
    };
    const Row rows[] = {{"VesmoraProject_8.ExportJson", {"Button_shop", "Button_bag", "Button_13"}},
                        {"VesmoraProject_13.ExportJson", {"Button_15", "Button_16", "Button_17"}}};
    for (const Row& row : rows) {
        ve::Widget* root = load(row.file);
        ASSERT_NE(root, nullptr);
        for (const char* name : row.tabs) {
            SCOPED_TRACE(std::string(row.file) + " " + name);
            auto* tab = dynamic_cast<ve::Button*>(root->seekWidgetByName(name));
            ASSERT_NE(tab, nullptr);
            const ve::Color4B off = body(tab->getTextureNormalName()), on = body(tab->getTextureDisabledName());
            ASSERT_EQ(off.a, 255);
            ASSERT_EQ(on.a, 255);
            EXPECT_GE(contrast(off, tab->getTitleColor()), 4.5);
            EXPECT_GE(contrast(on, tab->getTitleColor()), 4.5);
            EXPECT_GT(std::abs(luminance(on.r, on.g, on.b) - luminance(off.r, off.g, off.b)), 0.15)
                << "the chosen tab stands out";
            EXPECT_FALSE(on.r > on.g + 80 && on.r > on.b + 80) << "red means close or lose";
        }
    }
}

// The text of an input field starts about 12 points inside the field's drawn edge and never runs
// past its right edge: the input box (placed at the anchor widget's left edge) sits inside the
// field's look with room on both sides.
TEST_F(ShellKitTest, InputFieldsKeepTheirTextInsideThePicture) {
    struct Field {
        const char* what;
        ve::Node* screen;
        ve::TouchGroup* ui;
        CInputBox* box;
        const char* look;
    };
    CUserInfoLayer* profile = CUserInfoLayer::create();
    FindDialogLayer* find = FindDialogLayer::create();
    ASSERT_NE(profile, nullptr);
    ASSERT_NE(find, nullptr);
    scene_->addChild(profile);
    scene_->addChild(find);
    frame();
    const Field fields[] = {{"nickname", profile, profile->getTouchGroup(), profile->getInputBox(), "Image_5_look"},
                            {"friend search", find, find->getPanel(), find->getInputBox(), "Image_9_look"}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        ASSERT_NE(f.box, nullptr);
        ve::Widget* look = f.ui->seekWidgetByName(f.look);
        ASSERT_NE(look, nullptr);
        const ve::Vec2 lookLo = look->convertToWorldSpace(ve::Vec2(0, 0));
        const float lookRight = lookLo.x + look->getContentSize().width;
        const ve::Vec2 boxLo = f.box->convertToWorldSpace(ve::Vec2(0, 0));
        const float boxRight = boxLo.x + f.box->getContentSize().width;
        EXPECT_GE(boxLo.x - lookLo.x, 12);
        EXPECT_LE(boxLo.x - lookLo.x, 16);
        EXPECT_GE(lookRight - boxRight, 8) << "text refused only past the box stays inside the picture";
        EXPECT_GE(boxLo.y, lookLo.y);
        EXPECT_LE(boxLo.y + f.box->getContentSize().height, lookLo.y + look->getContentSize().height);
    }
}

// Every header is the same opaque bar across the screen's top, and its title is written the same
// way on it: cream, outlined by the house style; a player's name as the title is a size smaller.
TEST_F(ShellKitTest, HeadersAreOneOpaqueBarWithOneTitleTreatment) {
    struct Header {
        const char* file;
        const char* bar;
        const char* title;  // "" when the screen's header carries none
        float size = 34;
    };
    const Header headers[] = {
        {"VesmoraProject_5.ExportJson", "Image_topbar", "Label_name", 30},  // main map: the player's name
        {"VesmoraProject_47.ExportJson", "Image_bar", "Label_5", 30},       // friend home: the friend's name
        {"VesmoraProject_23.ExportJson", "Image_bar", ""},  // friends: the list's own file writes the title
        {"VesmoraProject_13.ExportJson", "Image_bar", "Label_title"},
        {"VesmoraProject_8.ExportJson", "Image_top", "Label_name"},  // shop
        {"VesmoraProject_11.ExportJson", "Image_bar", "Label_title"},
        {"VesmoraProject_16.ExportJson", "Image_bar", "Label_title"},
        {"VesmoraProject_29.ExportJson", "Image_bar", "Label_title"},
        {"VesmoraProject_17.ExportJson", "Image_bar", "Label_title"},  // profile
        {"VesmoraProject_18.ExportJson", "Image_bar", "Label_title"},  // punishment dice
    };
    for (const Header& h : headers) {
        SCOPED_TRACE(h.file);
        ve::Widget* root = load(h.file);
        ASSERT_NE(root, nullptr);
        auto* bar = dynamic_cast<ve::ImageView*>(root->seekWidgetByName(h.bar));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getOpacity(), 255);
        const ve::Vec2 lo = bar->convertToWorldSpace(ve::Vec2(0, 0));
        const ve::Size size = bar->getContentSize();
        EXPECT_EQ(size.width, 640);
        EXPECT_GE(lo.y + size.height, 955) << "up to the screen's top";
        const ve::Color4B c = body(bar->getTextureName());
        EXPECT_EQ(c.a, 255) << "opaque";
        EXPECT_TRUE(c.r > c.b + 40) << "the wood of every header";
        if (*h.title == 0) continue;
        auto* title = dynamic_cast<ve::LabelWidget*>(root->seekWidgetByName(h.title));
        ASSERT_NE(title, nullptr);
        const ve::Vec2 at = title->getParent()->convertToWorldSpace(title->getPosition());
        EXPECT_TRUE(at.y > lo.y && at.y < lo.y + size.height) << "on the bar";
        EXPECT_EQ(title->getFontSize(), h.size);
        EXPECT_EQ(title->getTextColor(), ve::Color3B(0xff, 0xf2, 0xc0));
        // Nothing but the back key and the header's own figures sits on the bar besides its title:
        // no second, drawn title.
        for (ve::Node* c : bar->getParent()->getChildren()) {
            auto* image = dynamic_cast<ve::ImageView*>(c);
            if (!image || image == bar) continue;
            EXPECT_EQ(image->getTextureName().find("title"), std::string::npos) << image->getName();
        }
    }
}
