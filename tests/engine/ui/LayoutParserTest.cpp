/*
 * Feeds JSON text to the layout parser and checks both the resulting widget descriptions and the
 * log lines. A fault in a child widget costs that widget and its subtree, while parse still
 * returns true; a fault in the file's header or in the root widget makes parse return false.
 * Either way the tests expect exactly one log line per fault, so a LogCapture is created just
 * before the parse call it watches. Most inputs get their header from layout(), which leaves a
 * test to spell out the root widget alone.
 */
#include "engine/ui/LayoutParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace {

using ve::LayoutDocument;
using ve::LayoutParser;
using ve::WidgetDesc;

// Collects log lines for as long as it lives. The observer lambda holds this object's address, so
// a capture has to stay where it was constructed, and the destructor unregisters it before that
// address goes stale.
class LogCapture {
public:
    LogCapture() {
        id_ = ve::Log::addObserver([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { ve::Log::removeObserver(id_); }
    std::vector<std::string> lines;

private:
    // Handle returned by addObserver; removeObserver needs it to find this registration again.
    int id_;
};

// Puts the root JSON, unescaped and unchecked, behind a header with the accepted format and
// version. An error seen in such a text therefore comes from the root part, which may deliberately
// be something other than an object.
std::string layout(const std::string& rootJson) {
    return R"({"format": "vesmora-layout", "version": 1, "root": )" + rootJson + "}";
}

// Gives the button a value for nearly every common property, chosen to differ from the defaults
// where they are known from the other checks, such as tag 7 against -1. The remaining widgets
// mostly carry what is special to their type, and what they leave out is used to check defaults.
TEST(LayoutParser, ReadsEveryPropertyOfEveryWidgetType) {
    const char* text = R"({
      "format": "vesmora-layout", "version": 1, "designSize": [640, 960],
      "spriteSheets": ["gameui.plist"],
      "root": {"type": "Panel", "name": "Panel_root", "size": [640, 960],
               "backgroundColor": "#102030", "backgroundOpacity": 128,
               "backgroundImage": {"file": "bg.png"}, "capInsets": [1, 2, 3, 4],
        "children": [
          {"type": "Button", "name": "Button_16", "tag": 7, "position": {"x": 320, "y": 200},
           "size": [180, 60], "anchor": [0.5, 0], "scale": [2, 0.5], "rotation": 90, "zOrder": 3,
           "visible": false, "enabled": false, "touchEnabled": false, "bright": false,
           "color": [1, 2, 3], "opacity": 77,
           "normal": {"frame": "UI_anniu_5.png"}, "pressed": {"file": "p.png"}, "disabled": {"frame": "d.png"},
           "sizeFromTexture": false, "scale9": true, "capInsets": [5, 5, 10, 10],
           "text": "Start", "font": "FZLTTHBJW.ttf", "fontSize": 28, "textColor": [255, 0, 0]},
          {"type": "ImageView", "name": "Image_3", "texture": {"file": "UI_x.png"}},
          {"type": "Label", "name": "Label_4_2", "text": "%d per hour", "hAlign": "left", "vAlign": "bottom",
           "textArea": [200, 40], "textColor": "#00ff00"},
          {"type": "LabelBMFont", "name": "Label_bm", "text": "123", "fntFile": "Number.fnt"},
          {"type": "LoadingBar", "name": "ProgressBar_3", "texture": {"frame": "bar.png"}, "percent": 150,
           "reverse": true},
          {"type": "TextField", "name": "TextField_1", "placeholder": "name", "maxLength": 22, "password": true}
        ]}
    })";
    LayoutDocument doc;
    LogCapture log;
    ASSERT_TRUE(LayoutParser::parse(text, "all.ExportJson", doc));
    // Silence shows that no value was rejected. It does not show that a key was understood,
    // because unknown keys are skipped silently too; the field checks below prove that.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(doc.spriteSheets, std::vector<std::string>{"gameui.plist"});

    const WidgetDesc& root = doc.root;
    EXPECT_EQ(root.type, WidgetDesc::Type::Panel);
    // The JSON gives the root no anchor. A Panel defaults to its corner, whereas the ImageView
    // further down, also without one, defaults to its centre at (0.5, 0.5).
    EXPECT_EQ(root.anchor, ve::Vec2(0, 0));
    EXPECT_TRUE(root.backgroundColorEnabled);
    // Colours come in two spellings: "#102030" is read as the hex pairs 10, 20 and 30, while the
    // button below uses an array of decimal integers.
    EXPECT_EQ(root.backgroundColor, (ve::Color3B{0x10, 0x20, 0x30}));
    EXPECT_EQ(root.backgroundOpacity, 128);
    EXPECT_EQ(root.backgroundImage.source, WidgetDesc::Texture::Source::File);
    EXPECT_EQ(root.capInsets, ve::Rect(1, 2, 3, 4));
    // Fatal on a mismatch, because the code below indexes children 0 to 5 directly.
    ASSERT_EQ(root.children.size(), 6u);

    const WidgetDesc& b = root.children[0];
    EXPECT_EQ(b.type, WidgetDesc::Type::Button);
    EXPECT_EQ(b.name, "Button_16");
    EXPECT_EQ(b.tag, 7);
    EXPECT_EQ(b.position, ve::Vec2(320, 200));
    EXPECT_EQ(b.size, ve::Size(180, 60));
    EXPECT_EQ(b.anchor, ve::Vec2(0.5f, 0));
    EXPECT_EQ(b.scale, ve::Vec2(2, 0.5f));
    EXPECT_EQ(b.rotation, 90);
    EXPECT_EQ(b.zOrder, 3);
    EXPECT_FALSE(b.visible);
    EXPECT_FALSE(b.enabled);
    EXPECT_FALSE(b.touchEnabled);
    EXPECT_FALSE(b.bright);
    EXPECT_EQ(b.color, (ve::Color3B{1, 2, 3}));
    EXPECT_EQ(b.opacity, 77);
    EXPECT_EQ(b.normal, (WidgetDesc::Texture{WidgetDesc::Texture::Source::Frame, "UI_anniu_5.png"}));
    EXPECT_EQ(b.pressed, (WidgetDesc::Texture{WidgetDesc::Texture::Source::File, "p.png"}));
    EXPECT_EQ(b.disabled, (WidgetDesc::Texture{WidgetDesc::Texture::Source::Frame, "d.png"}));
    EXPECT_FALSE(b.sizeFromTexture);
    EXPECT_TRUE(b.scale9);
    EXPECT_EQ(b.capInsets, ve::Rect(5, 5, 10, 10));
    EXPECT_EQ(b.text, "Start");
    EXPECT_EQ(b.font, "FZLTTHBJW.ttf");
    EXPECT_EQ(b.fontSize, 28);
    EXPECT_EQ(b.textColor, (ve::Color3B{255, 0, 0}));

    const WidgetDesc& img = root.children[1];
    EXPECT_EQ(img.texture, (WidgetDesc::Texture{WidgetDesc::Texture::Source::File, "UI_x.png"}));
    // The JSON sets neither touchEnabled, anchor nor tag here, so these three are defaults. The
    // touch default depends on the type: off for an ImageView, on for the TextField below.
    EXPECT_FALSE(img.touchEnabled);
    EXPECT_EQ(img.anchor, ve::Vec2(0.5f, 0.5f));
    EXPECT_EQ(img.tag, -1);

    const WidgetDesc& lab = root.children[2];
    EXPECT_EQ(lab.text, "%d per hour");
    // Alignment words become numbers: "left" gives 0 horizontally and "bottom" gives 2 vertically.
    EXPECT_EQ(lab.hAlign, 0);
    EXPECT_EQ(lab.vAlign, 2);
    EXPECT_EQ(lab.textArea, ve::Size(200, 40));
    EXPECT_EQ(lab.textColor, (ve::Color3B{0, 255, 0}));

    EXPECT_EQ(root.children[3].fntFile, "Number.fnt");
    // The input is 150. An out-of-range percent is corrected without a log line, unlike opacity,
    // where 256 gets the widget dropped.
    EXPECT_EQ(root.children[4].percent, 100);  // clamped
    EXPECT_TRUE(root.children[4].reverse);
    const WidgetDesc& tf = root.children[5];
    EXPECT_TRUE(tf.touchEnabled);
    EXPECT_EQ(tf.placeholder, "name");
    EXPECT_EQ(tf.maxLength, 22);
    EXPECT_TRUE(tf.password);
}

// Each bad child is dropped with one log line naming the file, the widget and the problem.
TEST(LayoutParser, SkipsBadWidgetsAndKeepsTheRest) {
    // A faulty child as raw JSON, and a fragment that its log line must contain.
    struct Case {
        const char* child;
        const char* expectInLog;
    };
    // Numeric kinds are strict: 1 is no boolean and 1.5 is no integer. A texture must be an object
    // with either "file" or "frame", so a bare string fails and so does giving both. The last
    // entry is not an object at all, so it has neither type nor name to report.
    const Case cases[] = {
        {R"({"type": "Slider", "name": "S"})", "unknown type \"Slider\""},
        {R"({"name": "NoType"})", "has no \"type\""},
        {R"({"type": "Label"})", "has no \"name\""},
        {R"({"type": 3, "name": "T"})", "\"type\" is an integer, expected a string"},
        {R"({"type": "Label", "name": 5})", "\"name\" is an integer, expected a string"},
        {R"({"type": "Label", "name": "L", "fontSize": "big"})", "\"fontSize\" is a string, expected a number"},
        {R"({"type": "Label", "name": "L", "visible": 1})", "\"visible\" is an integer, expected a boolean"},
        {R"({"type": "Label", "name": "L", "tag": 1.5})", "\"tag\" is a number, expected an integer"},
        {R"({"type": "Label", "name": "L", "position": [1]})", "\"position\" must be [x, y]"},
        {R"({"type": "Label", "name": "L", "size": [-1, 4]})", "\"size\" must not be negative"},
        {R"({"type": "Label", "name": "L", "textColor": [300, 0, 0]})", "\"textColor\" must hold three integers"},
        {R"({"type": "Label", "name": "L", "opacity": 256})", "\"opacity\" is 256, outside 0..255"},
        {R"({"type": "Label", "name": "L", "hAlign": "middle"})", "\"hAlign\" must be one of"},
        {R"({"type": "Button", "name": "B", "normal": "a.png"})", "\"normal\" must be {\"file\": name}"},
        {R"({"type": "Button", "name": "B", "normal": {"file": "a", "frame": "b"}})", "\"normal\" must be"},
        {R"({"type": "LabelBMFont", "name": "F"})", "has no \"fntFile\""},
        {R"({"type": "Panel", "name": "P", "children": {}})", "\"children\" is an object, expected an array"},
        {R"("Label_1")", "is a string, expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        // The faulty child sits between two good ones, so the test notices if parsing stops at the
        // fault or if the earlier sibling is lost.
        std::string text = layout(R"({"type": "Panel", "name": "root", "children": [
            {"type": "Label", "name": "before"}, )" + std::string(c.child) + R"(,
            {"type": "Label", "name": "after"}]})");
        LayoutDocument doc;
        LogCapture log;
        ASSERT_TRUE(LayoutParser::parse(text, "LayoutRes/x.ExportJson", doc));
        ASSERT_EQ(doc.root.children.size(), 2u);
        EXPECT_EQ(doc.root.children[0].name, "before");
        // "after" was third in the JSON and is now at index 1: a dropped widget leaves no gap in
        // the children.
        EXPECT_EQ(doc.root.children[1].name, "after");
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("LayoutRes/x.ExportJson"), std::string::npos) << log.lines[0];
        // The logged path counts positions in the JSON, where the faulty child is number 1, and
        // not positions in the finished tree, where "after" has taken that index.
        EXPECT_NE(log.lines[0].find("root.children[1]"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.expectInLog), std::string::npos) << log.lines[0];
    }
}

// "Bad" fails on its zOrder, and its valid child "lost" goes with it rather than moving up to the
// parent. The single log line carries the number of children lost, and the siblings on both sides
// stay in order.
TEST(LayoutParser, BadWidgetTakesItsSubtreeAlongButDeeperSiblingsSurvive) {
    std::string text = layout(R"({"type": "Panel", "name": "root", "children": [
        {"type": "Panel", "name": "Panel_use", "children": [
            {"type": "Button", "name": "Button_sub"},
            {"type": "Panel", "name": "Bad", "zOrder": "top", "children": [{"type": "Label", "name": "lost"}]},
            {"type": "Label", "name": "Label_num"}]}]})");
    LayoutDocument doc;
    LogCapture log;
    ASSERT_TRUE(LayoutParser::parse(text, "f.ExportJson", doc));
    ASSERT_EQ(doc.root.children.size(), 1u);
    const auto& use = doc.root.children[0].children;
    ASSERT_EQ(use.size(), 2u);
    EXPECT_EQ(use[0].name, "Button_sub");
    EXPECT_EQ(use[1].name, "Label_num");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("\"Bad\""), std::string::npos);
    EXPECT_NE(log.lines[0].find("with its 1 children"), std::string::npos);
}

// A file that is not a layout gives no tree and exactly one line.
TEST(LayoutParser, RejectsFilesThatAreNotLayouts) {
    struct Case {
        std::string text;
        const char* expectInLog;
    };
    // Covers several stages: text that is not accepted as JSON (empty, unclosed, trailing words, a
    // repeated key), a wrong top level or header, and an unusable root. The 2000 nested brackets
    // are balanced and would otherwise be reported as a top-level array, so "not valid JSON" shows
    // that the nesting itself is refused.
    const Case cases[] = {
        {"", "not valid JSON"},
        {R"({"format": "vesmora-layout", "root": {"type": "Panel", "name": "a"})", "not valid JSON"},
        {R"({"format": "vesmora-layout", "root": {"type": "Panel", "name": "a"}} extra)", "not valid JSON"},
        {R"({"format": "vesmora-layout", "format": "x", "root": {}})", "not valid JSON"},
        {"[1, 2]", "top level is an array"},
        {R"({"root": {"type": "Panel", "name": "a"}})", "not a layout file"},
        {R"({"armature_data": [], "animation_data": []})", "not a layout file"},
        {R"({"format": "vesmora-layout", "version": 2, "root": {"type": "Panel", "name": "a"}})",
         "unsupported \"version\" 2"},
        {R"({"format": "vesmora-layout"})", "has no \"root\""},
        {R"({"format": "vesmora-layout", "spriteSheets": [1], "root": {"type": "Panel", "name": "a"}})",
         "\"spriteSheets\" must be an array of strings"},
        {layout(R"({"type": "Gizmo", "name": "a"})"), "root widget has unknown type"},
        {layout("[]"), "root widget is an array"},
        {std::string(2000, '[') + std::string(2000, ']'), "not valid JSON"},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters because the bracket case alone is 4000 long.
        SCOPED_TRACE(c.text.substr(0, 80));
        LayoutDocument doc;
        LogCapture log;
        EXPECT_FALSE(LayoutParser::parse(c.text, "bad.ExportJson", doc));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("bad.ExportJson"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.expectInLog), std::string::npos) << log.lines[0];
        // The rejected text must not bring a line break into the message, as one fault is meant to
        // stay one line in the log.
        EXPECT_EQ(log.lines[0].find('\n'), std::string::npos);
    }
}

// Nests five panels more than the limit and puts a label inside the innermost. With a limit of 10,
// for example, that is 15 panels and a leaf, 16 levels, of which the first 10 remain. Too much
// depth is a fault of the widget and not of the file, so parse still succeeds.
TEST(LayoutParser, DropsWidgetsNestedTooDeep) {
    std::string text;
    for (int i = 0; i < LayoutParser::kMaxDepth + 5; ++i)
        text += R"({"type": "Panel", "name": "p)" + std::to_string(i) + R"(", "children": [)";
    text += R"({"type": "Label", "name": "leaf"})";
    for (int i = 0; i < LayoutParser::kMaxDepth + 5; ++i) text += "]}";
    LayoutDocument doc;
    LogCapture log;
    ASSERT_TRUE(LayoutParser::parse(layout(text), "deep.ExportJson", doc));
    // The root counts as level 1. Following the first child is enough, since no widget in this
    // text has more than one.
    int depth = 1;
    for (const WidgetDesc* w = &doc.root; !w->children.empty(); w = &w->children[0]) ++depth;
    EXPECT_EQ(depth, LayoutParser::kMaxDepth);
    // One line for the whole cut-off branch: the levels below the first dropped widget are not
    // reported again.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("nest deeper"), std::string::npos);
}

// An explicit null acts like an absent key, so tag stays -1 and the normal texture stays empty,
// without a type error in the log. The unknown key is ignored even though its value is an object.
// Touch is not mentioned at all and is on by default for a Button.
TEST(LayoutParser, NullFieldsAndUnknownKeysKeepDefaults) {
    std::string text = layout(R"({"type": "Button", "name": "b", "tag": null, "futureKey": {"a": 1},
                                  "normal": null})");
    LayoutDocument doc;
    LogCapture log;
    ASSERT_TRUE(LayoutParser::parse(text, "n.ExportJson", doc));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(doc.root.tag, -1);
    EXPECT_TRUE(doc.root.touchEnabled);
    EXPECT_TRUE(doc.root.normal.empty());
}

}  // namespace
