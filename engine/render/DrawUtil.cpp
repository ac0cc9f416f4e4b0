/*
 * Yields null through dynamic_cast when the renderer is of another kind or null.
 */
#include "engine/render/DrawUtil.h"

#include "engine/render/GLRenderer.h"

namespace ve::drawutil {

GLRenderer* gl(Renderer* r) { return dynamic_cast<GLRenderer*>(r); }

}  // namespace ve::drawutil
