/*
 * Turns a layout file or JSON text into a live widget tree. A file name is resolved and read, the
 * text is parsed into a LayoutDocument, the document's sprite sheets are loaded, and its
 * descriptions are then walked recursively. For each description a typed widget is made first and
 * the properties common to all types are applied on top. A failure to find, read or parse comes
 * back as null, while a child that cannot be made is just left out. Sheets go before widgets,
 * since a description may name a frame from one of them.
 */
#include "engine/ui/LayoutReader.h"

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelBMFontWidget.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParser.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TextFieldWidget.h"

namespace ve {

namespace {

TextureType typeOf(const WidgetDesc::Texture& t) {
    return t.source == WidgetDesc::Texture::Source::Frame ? TextureType::Frame : TextureType::File;
}

// Returns a reference, so the fallback is static to outlive the call. An unset texture reaches the
// loaders as an empty name.
const std::string& nameOf(const WidgetDesc::Texture& t) {
    static const std::string empty;
    return t.empty() ? empty : t.name;
}

// One positive side is enough. A 0 x 0 rectangle counts as no insets, and the callers then leave
// the widget's own setting alone.
bool hasInsets(const Rect& r) { return r.size.width > 0 || r.size.height > 0; }

// Applies the fields specific to d.type; buildWidget adds the common ones afterwards. The result
// is null when a factory returns null or the type has no case.
Widget* createTyped(const WidgetDesc& d) {
    switch (d.type) {
        case WidgetDesc::Type::Panel: {
            Layout* p = Layout::create();
            p->setSize(d.size);
            p->setBackGroundColorEnabled(d.backgroundColorEnabled);
            p->setBackGroundColor(d.backgroundColor);
            p->setBackGroundColorOpacity(uint8_t(d.backgroundOpacity));
            if (!d.backgroundImage.empty()) {
                if (hasInsets(d.capInsets)) p->setBackGroundImageCapInsets(d.capInsets);
                p->setBackGroundImage(d.backgroundImage.name, typeOf(d.backgroundImage));
            }
            return p;
        }
        case WidgetDesc::Type::Button: {
            Button* b = Button::create();
            b->setSize(d.size);
            b->setSizeFromTexture(d.sizeFromTexture);
            if (d.scale9) b->setScale9Enabled(true);
            if (hasInsets(d.capInsets)) b->setCapInsets(d.capInsets);
            b->loadTextureNormal(nameOf(d.normal), typeOf(d.normal));
            b->loadTexturePressed(nameOf(d.pressed), typeOf(d.pressed));
            b->loadTextureDisabled(nameOf(d.disabled), typeOf(d.disabled));
            b->setTitleFontName(d.font);
            b->setTitleFontSize(d.fontSize);
            b->setTitleColor(d.textColor);
            b->setTitleText(d.text);
            return b;
        }
        case WidgetDesc::Type::ImageView: {
            ImageView* i = ImageView::create();
            i->setSize(d.size);
            i->setSizeFromTexture(d.sizeFromTexture);
            if (d.scale9) i->setScale9Enabled(true);
            if (hasInsets(d.capInsets)) i->setCapInsets(d.capInsets);
            i->loadTexture(nameOf(d.texture), typeOf(d.texture));
            return i;
        }
        case WidgetDesc::Type::Label: {
            LabelWidget* l = LabelWidget::create(d.text, d.font, d.fontSize);
            if (!l) return nullptr;
            l->setTextColor(d.textColor);
            // The casts rely on hAlign and vAlign using the same numeric values as the two enums.
            l->setTextHorizontalAlignment(TextHAlignment(d.hAlign));
            l->setTextVerticalAlignment(TextVAlignment(d.vAlign));
            // An area of 200 x 0 is applied, but 0 x 0 is skipped and the label keeps the area it
            // was created with.
            if (d.textArea.width > 0 || d.textArea.height > 0) l->setTextAreaSize(d.textArea);
            return l;
        }
        case WidgetDesc::Type::LabelBMFont:
            return LabelBMFontWidget::create(d.text, d.fntFile);
        case WidgetDesc::Type::LoadingBar: {
            LoadingBar* bar = LoadingBar::create();
            bar->setSize(d.size);
            // When this is on, loading the texture below replaces the size just set with the
            // picture's own; when off, the picture is stretched to d.size.
            bar->setSizeFromTexture(d.sizeFromTexture);
            bar->setReverse(d.reverse);
            bar->loadTexture(nameOf(d.texture), typeOf(d.texture));
            bar->setPercent(d.percent);
            return bar;
        }
        case WidgetDesc::Type::TextField: {
            TextFieldWidget* t = TextFieldWidget::create(d.placeholder, d.font, d.fontSize);
            if (!t) return nullptr;
            // Must come before setText, whose refresh centres the label in the current size and,
            // if width or height is not positive, takes the label's size instead.
            t->setSize(d.size);
            t->setTextColor(d.textColor);
            // Must come before setText, which cuts to the limit in force at that moment: with a
            // limit of 5, "abcdefg" is stored as "abcde". Setting the limit does not cut text
            // already stored.
            t->setMaxLength(d.maxLength);
            t->setPasswordEnabled(d.password);
            t->setText(d.text);
            return t;
        }
    }
    return nullptr;
}

}  // namespace

Widget* LayoutReader::buildWidget(const WidgetDesc& d) {
    Widget* w = createTyped(d);
    if (!w) return nullptr;
    w->setName(d.name);
    w->setTag(d.tag);
    w->setAnchorPoint(d.anchor);
    w->setPosition(d.position);
    w->setScaleX(d.scale.x);
    w->setScaleY(d.scale.y);
    w->setRotation(d.rotation);
    w->setLocalZOrder(d.zOrder);
    w->setVisible(d.visible);
    w->setEnabled(d.enabled);
    // Overrides the flag set at creation, so a text field, which starts touch-enabled, takes taps
    // only if its description says so.
    w->setTouchEnabled(d.touchEnabled);
    w->setBright(d.bright);
    w->setColor(d.color);
    // The cast does not clamp, so the opacity must already be within 0..255.
    w->setOpacity(uint8_t(d.opacity));
    // A null child is skipped together with its subtree; its siblings are still built.
    for (const WidgetDesc& c : d.children)
        if (Widget* child = buildWidget(c)) w->addChild(child);
    return w;
}

Widget* LayoutReader::build(const LayoutDocument& doc) {
    for (const std::string& sheet : doc.spriteSheets) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    return buildWidget(doc.root);
}

Widget* LayoutReader::widgetFromString(const std::string& json, const std::string& fileName) {
    LayoutDocument doc;
    // The parser has already logged the reason, so nothing is added here.
    if (!LayoutParser::parse(json, fileName, doc)) return nullptr;
    return build(doc);
}

Widget* LayoutReader::widgetFromFile(const std::string& file) {
    FileUtils* fu = FileUtils::getInstance();
    std::string path = fu->fullPathForFilename(file);
    if (path.empty()) {
        ve::log("layout \"%s\": file not found in the search paths", file.c_str());
        return nullptr;
    }
    std::string text;
    if (!fu->getFileData(path, text)) return nullptr;  // FileUtils has logged the read failure
    // Passes the name as the caller wrote it, not the resolved path, so parser log lines show the
    // name used in the game code.
    return widgetFromString(text, file);
}

}  // namespace ve
