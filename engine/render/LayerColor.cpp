/*
 * Fills a rectangle with one colour by drawing a single untextured quad. The create and init
 * variants lead to the three-argument initWithColor(), which splits the colour into the node's
 * colour and opacity and sets the size. draw() reads colour and size back from the node, so later
 * changes to either show at the next draw.
 */
#include "engine/render/LayerColor.h"

#include "engine/core/Director.h"
#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"

namespace ve {

LayerColor* LayerColor::create() { return createAutoreleased<LayerColor>(); }

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = new LayerColor();
    if (!l->initWithColor(color)) {
        // autorelease() has not been called yet, so a layer that failed to initialise is deleted
        // directly.
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    if (!l->initWithColor(color, width, height)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

// Starts fully transparent; a colour and an opacity must be set before anything shows.
bool LayerColor::init() { return initWithColor({0, 0, 0, 0}); }

bool LayerColor::initWithColor(const Color4B& color) {
    // The visible size is read once here; the layer does not follow later changes to it.
    Size s = Director::getInstance()->getVisibleSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    setContentSize({width, height});
    return true;
}

void LayerColor::changeWidth(float w) { setContentSize({w, getContentSize().height}); }
void LayerColor::changeHeight(float h) { setContentSize({getContentSize().width, h}); }
void LayerColor::changeWidthAndHeight(float w, float h) { setContentSize({w, h}); }

void LayerColor::draw(Renderer* renderer, const AffineTransform& t) {
    GLRenderer* gl = drawutil::gl(renderer);
    if (!gl) return;
    Size s = getContentSize();
    Color4B c = drawutil::nodeColor(*this);
    Vertex q[4] = {{t.apply({0, 0}), c, {0, 0}},
                   {t.apply({s.width, 0}), c, {1, 0}},
                   {t.apply({0, s.height}), c, {0, 1}},
                   {t.apply({s.width, s.height}), c, {1, 1}}};
    gl->drawQuad(nullptr, q, blend_);
}

}  // namespace ve
