#pragma once

#include <string>
#include <vector>

#include "engine/ui/WidgetDesc.h"

namespace ve {

// A parsed layout file: the sprite sheets it needs and its widget tree.
struct LayoutDocument {
    static constexpr const char* kFormat = "vesmora-layout";
    static constexpr int kVersion = 1;

    std::string fileName;  // as given to the parser, for log lines
    Size designSize{640, 960};
    std::vector<std::string> spriteSheets;
    WidgetDesc root;
};

}  // namespace ve
