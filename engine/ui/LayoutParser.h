#pragma once

#include <optional>
#include <string>

#include "engine/ui/LayoutDocument.h"

namespace ve {

// Reads the layout JSON format documented in docs/designer-ui.md.
// Never throws. A text that is not a layout (bad JSON, wrong format marker,
// unusable root widget) yields false and one log line. A bad widget below the
// root (unknown type, missing name, a field of the wrong JSON type or range) is
// dropped with its subtree and one log line; the rest of the tree is kept.
class LayoutParser {
public:
    static constexpr int kMaxDepth = 64;

    static bool parse(const std::string& text, const std::string& fileName, LayoutDocument& out);

    static std::optional<WidgetDesc::Type> typeFromName(const std::string& name);
    static const char* typeName(WidgetDesc::Type type);
};

}  // namespace ve
