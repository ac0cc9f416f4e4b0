#pragma once

#include <string>

#include "engine/ui/LayoutDocument.h"

namespace ve {

class Widget;

// Builds widget trees from layout files (format in docs/designer-ui.md).
class LayoutReader {
public:
    // Finds `file` through the search paths. Returns the autoreleased root
    // widget, or null with one log line naming the file and the problem.
    static Widget* widgetFromFile(const std::string& file);
    // The same from JSON text; `fileName` only names it in log lines.
    static Widget* widgetFromString(const std::string& json, const std::string& fileName);
    // Loads the document's sprite sheets, then builds its tree.
    static Widget* build(const LayoutDocument& doc);
    // One widget and its subtree (no sheets loaded).
    static Widget* buildWidget(const WidgetDesc& desc);
};

}  // namespace ve
