#pragma once

namespace ve {

// What the frame loop needs of a renderer. The GL implementation lives in
// engine/render and adds the drawing calls that node kinds use; nodes receive
// this pointer in draw() and may downcast to the concrete renderer they know.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
};

}  // namespace ve
