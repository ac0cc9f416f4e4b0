/*
 * Measures text contrast from the pixels of a drawn frame. flatten lists the scene in drawing
 * order, which lets measure see what lies over a label. The frame is read back, drawn again with
 * the labels hidden, and both pictures are sampled through each label's glyph coverage. The result
 * is the ratio between the median luminance of the glyph pixels and that of the ring around them.
 */
#include "ContrastProbe.h"

#include <algorithm>
#include <cmath>

#include "SceneInspector.h"
#include "engine/core/Node.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/Layout.h"

namespace vesmora_player {

namespace {

constexpr uint8_t kCore = 230;      // coverage that is glyph, not its soft edge
// Coverage from 25 to 229 counts as neither glyph nor surroundings, because such pixels blend the
// two colours.
constexpr uint8_t kOutside = 24;    // coverage that is no glyph at all
constexpr int kRing = 2;            // pixels around the glyphs that border them
constexpr int kShows = 24;          // a glyph pixel the text changes by more (sum of channels) shows it
constexpr double kShown = 0.5;      // share of glyph pixels that must show

struct Drawn {
    const ve::Node* node;
    ve::AffineTransform world;
    bool visible;
    // For other nodes this is the node itself. nameOf starts here, as a widget's own label is not
    // in the tree.
    const ve::Node* owner;  // the widget that draws a label of its own
};

// Every node in drawing order with its world transform.
void flatten(const ve::Node* n, const ve::AffineTransform& parent, bool visible, std::vector<Drawn>& out) {
    ve::AffineTransform world = parent.concat(n->getNodeToParentTransform());
    bool shown = visible && n->isVisible();
    const auto& kids = n->getChildren();
    size_t i = 0;
    // Children with a negative z order are drawn before their parent and the others after it. The
    // loop stops at the first non-negative child, so it relies on the children being sorted.
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) flatten(kids[i], world, shown, out);
    out.push_back({n, world, shown, n});
    // Widgets draw their text labels themselves, outside the tree.
    const ve::Label* own = nullptr;
    if (const auto* lw = dynamic_cast<const ve::LabelWidget*>(n)) own = lw->getRenderer();
    if (const auto* b = dynamic_cast<const ve::Button*>(n)) own = b->getTitleRenderer();
    // The label's transform is relative to its widget, so it is joined to the widget's world
    // transform, and it shows only when both are visible.
    if (own) out.push_back({own, world.concat(own->getNodeToParentTransform()), shown && own->isVisible(), n});
    for (; i < kids.size(); ++i) flatten(kids[i], world, shown, out);
}

std::string nameOf(const ve::Node* n) {
    for (; n; n = n->getParent())
        if (!n->getName().empty()) return n->getName();
    return "";
}

bool isGuide(const ve::Node* n) {
    std::string kind = SceneInspector::kindOf(n);
    return kind.find("Guide") != std::string::npos;
}

// A colour layer or a panel's colour drawn over what is behind it.
bool isDim(const ve::Node* n) {
    if (const auto* layer = dynamic_cast<const ve::LayerColor*>(n)) return layer->getDisplayedOpacity() > 0;
    if (const auto* panel = dynamic_cast<const ve::Layout*>(n))
        return panel->isBackGroundColorEnabled() && panel->getBackGroundColorOpacity() > 0;
    return false;
}

// Reorders `v`. With an even count it takes the upper of the two middle values: 1, 2, 3, 4 gives
// 3.
double median(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

double ContrastProbe::luminance(unsigned r, unsigned g, unsigned b) {
    auto lin = [](unsigned v) {
        double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

double ContrastProbe::ratio(double a, double b) {
    double hi = std::max(a, b), lo = std::min(a, b);
    // White on black gives 1.05 / 0.05 = 21, and equal luminances give 1. Sorting the two first
    // makes the argument order irrelevant.
    return (hi + 0.05) / (lo + 0.05);
}

std::vector<ContrastProbe::Text> ContrastProbe::measure(ve::Node* scene, ve::GLRenderer* renderer,
                                                        bool videoPlaying) {
    std::vector<Text> out;
    ve::Image frame, bare;
    if (!scene || !renderer || !renderer->readFrame(frame)) return out;
    std::vector<Drawn> drawn;
    flatten(scene, ve::AffineTransform::identity(), true, drawn);
    auto redraw = [&](bool texts) {
        // Touches just the labels that were visible when the list was made, so a hidden label is
        // not switched on when the texts come back.
        for (auto& d : drawn)
            if (d.visible && dynamic_cast<const ve::Label*>(d.node))
                const_cast<ve::Node*>(d.node)->setVisible(texts);
        renderer->beginFrame();
        scene->visit(renderer, ve::AffineTransform::identity());
        renderer->endFrame();
    };
    // With a video playing every listed text is skipped before `bare` is looked at, so the two
    // extra draws are saved.
    if (!videoPlaying) {
        redraw(false);
        renderer->readFrame(bare);
        redraw(true);
    }
    for (size_t i = 0; i < drawn.size(); ++i) {
        const auto* label = dynamic_cast<const ve::Label*>(drawn[i].node);
        if (!label || !drawn[i].visible || label->getDisplayedOpacity() == 0) continue;
        const std::string& s = label->getString();
        if (s.find_first_not_of(" \t\n") == std::string::npos) continue;
        const ve::AffineTransform& t = drawn[i].world;
        // The length of a transformed unit step along x is the scale on screen, also under
        // rotation: size 20 at scale 1.5 reports 30.
        ve::Vec2 o = t.apply({0, 0}), ex = t.apply({1, 0});
        float scale = std::hypot(ex.x - o.x, ex.y - o.y);
        Text text{nameOf(drawn[i].owner), s, label->getFontSize() * scale, 0, ""};
        ve::Size cs = label->getContentSize();
        ve::Vec2 centre = t.apply({cs.width / 2, cs.height / 2});
        if (centre.x < 0 || centre.y < 0 || centre.x > float(frame.width) || centre.y > float(frame.height)) {
            continue;  // scrolled off the screen
        }
        if (videoPlaying) text.skipped = "video";
        // Looks at the nodes drawn after this label and stops at the first reason. A guide counts
        // wherever it is; a dim layer counts when the label's centre, taken into the layer's own
        // space, lies within its size.
        for (size_t k = i + 1; k < drawn.size() && text.skipped.empty(); ++k) {
            if (!drawn[k].visible) continue;
            const ve::Node* n = drawn[k].node;
            if (isGuide(n)) {
                text.skipped = "guide";
            } else if (isDim(n)) {
                ve::Vec2 local = drawn[k].world.inverse().apply(centre);
                ve::Size ds = n->getContentSize();
                if (local.x >= 0 && local.y >= 0 && local.x <= ds.width && local.y <= ds.height) text.skipped = "dim layer";
            }
        }
        if (!text.skipped.empty()) {
            out.push_back(text);
            continue;
        }
        int w = 0, h = 0;
        ve::Vec2 origin;
        std::vector<uint8_t> cov = label->glyphCoverage(w, h, origin);
        // The ring search below reaches up to two pixels past the bitmap, where coverage reads as
        // 0.
        auto covAt = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : cov[size_t(y) * size_t(w) + size_t(x)]; };
        ve::Vec2 snap;  // as the label draws itself
        // An unscaled, unrotated label has its lower left corner rounded to whole pixels. A corner
        // at x = 10.4 shifts the samples by -0.4; without that they could land on the neighbouring
        // pixel.
        if (t.a == 1 && t.d == 1 && t.b == 0 && t.c == 0) {
            ve::Vec2 bl = t.apply({origin.x, origin.y - float(h)});
            snap = {std::round(bl.x) - bl.x, std::round(bl.y) - bl.y};
        }
        auto pixel = [&](int x, int y) {
            // Bitmap rows run downwards from the origin while y grows upwards, hence the
            // subtraction; the half steps aim at pixel centres.
            ve::Vec2 p = t.apply({origin.x + float(x) + 0.5f, origin.y - float(y) - 0.5f});
            return std::pair{int(std::floor(p.x + snap.x)), int(std::floor(p.y + snap.y))};
        };
        auto screen = [&](int x, int y) {
            auto [sx, sy] = pixel(x, y);
            return frame.at(sx, sy);
        };
        std::vector<double> glyph, ring;
        size_t shows = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t c = covAt(x, y);
                if (c >= kCore) {
                    auto [sx, sy] = pixel(x, y);
                    ve::Color4B p = frame.at(sx, sy), q = bare.at(sx, sy);
                    glyph.push_back(luminance(p.r, p.g, p.b));
                    // A summed channel change of 25 counts as showing, 24 does not.
                    shows += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > kShows;
                } else if (c <= kOutside) {
                    // A pixel outside the glyphs belongs to the ring when a core pixel lies within
                    // kRing steps in x and y.
                    bool near = false;
                    for (int dy = -kRing; dy <= kRing && !near; ++dy)
                        for (int dx = -kRing; dx <= kRing && !near; ++dx) near = covAt(x + dx, y + dy) >= kCore;
                    if (!near) continue;
                    ve::Color4B p = screen(x, y);
                    ring.push_back(luminance(p.r, p.g, p.b));
                }
            }
        // Without glyph pixels or a ring there is nothing to compare, and the text is left out of
        // the list altogether.
        if (glyph.empty() || ring.empty()) continue;
        // Of 100 glyph pixels, 49 that changed make the text covered, while 50 get it measured.
        if (double(shows) < kShown * double(glyph.size())) {
            text.skipped = "covered";
        } else {
            text.ratio = ratio(median(glyph), median(ring));
        }
        out.push_back(text);
    }
    return out;
}

}  // namespace vesmora_player
