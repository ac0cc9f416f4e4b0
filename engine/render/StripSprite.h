#pragma once

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Ref.h"
#include "engine/render/RenderTypes.h"

namespace ve {

class Texture;

// A tall sheet frame drawn from the horizontal strip files resgen cuts it into
// (a sheet's "<name>_strips.plist"), so only part of it is ever in memory: the
// strips on screen and one strip's height around it stay loaded, the next ones
// are decoded on the texture worker before they scroll in, and strips two
// strips' height off screen are let go. Each strip file holds its neighbours'
// edge rows and columns (the gutter), so it samples exactly as the whole sheet
// would. Drawn like a Sprite of the frame: anchor (0.5, 0.5), content size the
// frame's size. A missing list or frame gives an empty node and one log line.
class StripSprite : public Node {
public:
    static StripSprite* create(const std::string& list, const std::string& frame);
    bool initWithStripList(const std::string& list, const std::string& frame);

    // Strip files of `frame` holding its rows [fromBottom, toBottom), counted
    // up from the frame's bottom edge: what a scene preloads for its first frame.
    static std::vector<std::string> stripFiles(const std::string& list, const std::string& frame, float fromBottom,
                                               float toBottom);

    int getStripCount() const { return int(strips_.size()); }
    int getResidentStripCount() const;
    bool isStripResident(int index) const;
    // Strips that were not loaded ahead and had to be decoded in the frame that
    // shows them (a scroll faster than the worker, or a first frame not preloaded).
    int getLateLoadCount() const { return lateLoads_; }

    void setBlendFunc(BlendFunc b) { blend_ = b; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

    ~StripSprite() override;

private:
    struct Strip {
        std::string file;
        std::string path;
        int row0 = 0, rows = 0;  // frame rows it shows, from the top
        RefPtr<Texture> texture;
        bool requested = false;
        bool wanted = false;
        bool failed = false;
    };
    struct Layout {
        int width = 0, height = 0, gutter = 0;
        std::vector<Strip> strips;
    };
    static bool readLayout(const std::string& list, const std::string& frame, Layout& out);
    void onStripLoaded(Texture* texture);
    void letGo(Strip& s);

    std::vector<Strip> strips_;
    int gutter_ = 0;
    int lateLoads_ = 0;
    BlendFunc blend_;
};

}  // namespace ve
