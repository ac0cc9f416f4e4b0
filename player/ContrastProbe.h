#pragma once

#include <string>
#include <vector>

namespace ve {
class GLRenderer;
class Node;
}  // namespace ve

namespace vesmora_player {

// How well each visible text of a frame reads: the WCAG contrast ratio between
// its glyphs and what borders them on screen (the outline where there is one,
// else the picture behind). Texts drawn under a dim layer or a guide, texts the
// frame does not show (covered, clipped away: the frame drawn again without
// any text is the same there) and every text while a video plays are listed
// as skipped with the reason.
class ContrastProbe {
public:
    struct Text {
        std::string name;  // the label's name or its nearest named ancestor's
        std::string text;
        float size = 0;    // font size on screen, in design points
        double ratio = 0;  // 0 when skipped
        std::string skipped;
    };

    // `scene` was just drawn by `renderer`. Draws it twice more (without its
    // texts, then as it was), so the last frame is left as it was.
    static std::vector<Text> measure(ve::Node* scene, ve::GLRenderer* renderer, bool videoPlaying);

    // WCAG 2 contrast ratio of two sRGB colours, 1..21.
    static double ratio(double luminanceA, double luminanceB);
    static double luminance(unsigned r, unsigned g, unsigned b);
};

}  // namespace vesmora_player
