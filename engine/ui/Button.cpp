/*
 * Draws one of three pictures according to the widget's current look, with an optional title
 * centred on top. Changes to pictures, scaling or insets go through adaptSize, which settles the
 * button's size and then fits the pictures and title to it; a size set from outside arrives in
 * onSizeChanged and only does the fitting. The title label is made on first use from stored font,
 * size and colour, so those can be set before there is any text.
 */
#include "engine/ui/Button.h"

#include "engine/render/Label.h"
#include "engine/ui/WidgetImage.h"

namespace ve {

namespace {
// getTitleText returns a reference, so the empty result needs storage that outlives the call.
const std::string kEmpty;
}

Button* Button::create() { return createAutoreleased<Button>(); }
Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureType type) {
    return createAutoreleased<Button>(normal, pressed, disabled, type);
}

// All three images exist for the button's whole life and are used without null checks; isLoaded
// tells whether one has a picture.
Button::Button()
    : normal_(std::make_unique<WidgetImage>()),
      pressed_(std::make_unique<WidgetImage>()),
      disabled_(std::make_unique<WidgetImage>()) {}
Button::~Button() = default;

bool Button::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    return true;
}

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled,
                  TextureType type) {
    if (!init()) return false;
    loadTextures(normal, pressed, disabled, type);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& name, TextureType type) {
    normal_->load(name, type);
    adaptSize();
}

void Button::loadTexturePressed(const std::string& name, TextureType type) {
    pressed_->load(name, type);
    adaptSize();
}

void Button::loadTextureDisabled(const std::string& name, TextureType type) {
    disabled_->load(name, type);
    adaptSize();
}

const std::string& Button::getTextureNormalName() const { return normal_->getName(); }
const std::string& Button::getTexturePressedName() const { return pressed_->getName(); }
const std::string& Button::getTextureDisabledName() const { return disabled_->getName(); }

// When off, the button keeps the size it was given and the normal picture stretches to it.
void Button::setSizeFromTexture(bool on) {
    sizeFromTexture_ = on;
    adaptSize();
}

void Button::setScale9Enabled(bool on) {
    scale9_ = on;
    for (auto* img : {normal_.get(), pressed_.get(), disabled_.get()}) img->setScale9(on);
    adaptSize();
}

void Button::setCapInsets(const Rect& insets) {
    for (auto* img : {normal_.get(), pressed_.get(), disabled_.get()}) img->setCapInsets(insets);
    adaptSize();
}

// Without scale9 and with sizing from the texture, the button takes the normal picture's size.
// With a 100 x 40 normal and a 90 x 36 pressed picture, the button is 100 x 40 and the pressed one
// is stretched to that. Until a normal picture is loaded, the present size stays.
void Button::adaptSize() {
    bool stretch = scale9_ || !sizeFromTexture_;
    if (!stretch && normal_->isLoaded()) {
        // Makes onSizeChanged return at once, since the loop below lays everything out after the
        // stretch flags are set.
        adapting_ = true;
        setContentSize(normal_->getOriginalSize());
        adapting_ = false;
    }
    for (auto* img : {normal_.get(), pressed_.get(), disabled_.get()}) {
        // Pressed and disabled pictures share the normal one's box so looks line up.
        img->setStretch(stretch || img != normal_.get());
        img->layout(getContentSize());
    }
    layoutTitle();
}

void Button::onSizeChanged() {
    if (adapting_) return;
    for (auto* img : {normal_.get(), pressed_.get(), disabled_.get()}) img->layout(getContentSize());
    layoutTitle();
}

// May return null when the label cannot be created, so callers check the result; the next call
// tries again.
Label* Button::ensureTitle() {
    if (!title_) {
        title_ = Label::create("", titleFont_, titleSize_);
        if (title_) title_->setColor(titleColor_);
    }
    return title_.get();
}

void Button::layoutTitle() {
    if (!title_) return;
    const Size& s = getContentSize();
    title_->setAnchorPoint(Vec2(0.5f, 0.5f));
    title_->setPosition(Vec2(s.width / 2, s.height / 2));
}

void Button::setTitleText(const std::string& text) {
    // Clearing a title that was never set should not create a label.
    if (text.empty() && !title_) return;
    if (Label* t = ensureTitle()) t->setString(text);
    layoutTitle();
}

const std::string& Button::getTitleText() const { return title_ ? title_->getString() : kEmpty; }

void Button::setTitleFontName(const std::string& font) {
    // Stored even without a label, for ensureTitle to use later.
    titleFont_ = font;
    if (title_) title_->setFontName(font);
}

const std::string& Button::getTitleFontName() const { return titleFont_; }

void Button::setTitleFontSize(float size) {
    titleSize_ = size;
    if (title_) title_->setFontSize(size);
}

float Button::getTitleFontSize() const { return titleSize_; }

void Button::setTitleColor(const Color3B& color) {
    titleColor_ = color;
    if (title_) title_->setColor(color);
}

// A look without a loaded picture falls back to the normal one, so pressed and disabled pictures
// are optional.
Button::Showing Button::getShowing() const {
    switch (currentLook()) {
        case Look::Disabled: return disabled_->isLoaded() ? Showing::Disabled : Showing::Normal;
        case Look::Pressed: return pressed_->isLoaded() ? Showing::Pressed : Showing::Normal;
        case Look::Normal: break;
    }
    return Showing::Normal;
}

WidgetImage* Button::imageFor(Showing s) const {
    switch (s) {
        case Showing::Pressed: return pressed_.get();
        case Showing::Disabled: return disabled_.get();
        case Showing::Normal: break;
    }
    return normal_.get();
}

void Button::draw(Renderer* renderer, const AffineTransform& transform) {
    Color3B c = getDisplayedColor();
    uint8_t opacity = getDisplayedOpacity();
    imageFor(getShowing())->draw(renderer, transform, c, opacity);
    if (title_) {
        // Multiplies two channels as fractions of 255, rounding down: 200 and 128 give 25600 / 255
        // = 100, and 255 leaves the other value unchanged.
        auto mul = [](uint8_t a, uint8_t b) { return uint8_t(unsigned(a) * b / 255); };
        // Starts from the stored titleColor_ each time; tinting the label's own colour would
        // darken it further with every frame.
        title_->setColor(Color3B{mul(titleColor_.r, c.r), mul(titleColor_.g, c.g), mul(titleColor_.b, c.b)});
        title_->setOpacity(opacity);
        // Visited after the picture so it lies on top, and with the button's transform because
        // layoutTitle places it in the button's own coordinates.
        title_->visit(renderer, transform);
    }
}

}  // namespace ve
