#pragma once

#include <string>
#include <vector>

#include "engine/core/Geometry.h"

namespace ve {

// One widget of a layout file as read from disk, before any engine object exists.
// Every field already holds its default when the file left it out.
struct WidgetDesc {
    enum class Type { Panel, Button, ImageView, Label, LabelBMFont, LoadingBar, TextField };

    // A picture taken either from an image file or from a loaded sprite frame.
    struct Texture {
        enum class Source { None, File, Frame };
        Source source = Source::None;
        std::string name;
        bool empty() const { return source == Source::None || name.empty(); }
        bool operator==(const Texture&) const = default;
    };

    Type type = Type::Panel;
    std::string name;
    int tag = -1;
    Vec2 position;
    Size size;
    Vec2 anchor{0.5f, 0.5f};
    Vec2 scale{1, 1};
    float rotation = 0;
    int zOrder = 0;
    bool visible = true;
    bool enabled = true;
    bool touchEnabled = false;
    bool bright = true;
    Color3B color;
    int opacity = 255;

    // Panel background.
    bool backgroundColorEnabled = false;
    Color3B backgroundColor{0, 0, 0};
    int backgroundOpacity = 255;
    Texture backgroundImage;

    // Button looks (normal/pressed/disabled); image views and loading bars use `texture`.
    Texture normal, pressed, disabled;
    Texture texture;
    bool sizeFromTexture = true;
    bool scale9 = false;
    Rect capInsets;

    // Text of labels, button titles and text fields.
    std::string text;
    std::string font;
    float fontSize = 20;
    Color3B textColor;
    int hAlign = 1;  // 0 left, 1 centre, 2 right
    int vAlign = 1;  // 0 top, 1 centre, 2 bottom
    Size textArea;   // zero: one line, the label is as large as its text
    std::string fntFile;
    std::string placeholder;
    int maxLength = 0;  // 0: unlimited
    bool password = false;

    // Loading bar.
    float percent = 100;
    bool reverse = false;  // fills from the right

    std::vector<WidgetDesc> children;
};

}  // namespace ve
