#pragma once

#include <string>

namespace ve {
class TouchGroup;
class Widget;
}  // namespace ve

// Small widget chores every designer-file screen repeats. A missing root or
// widget is not an error: the call does nothing.
class CUiHelper {
public:
    // The text of the LabelWidget `name` under `root`.
    static void setLabel(ve::TouchGroup* root, const char* name, const std::string& text);
    static void setLabel(ve::Widget* root, const char* name, const std::string& text);

    // The same for a text from the server (a name, a title): fitted into
    // `maxWidth` points, else cut with an ellipsis (CTextFit).
    static void setFittedLabel(ve::TouchGroup* root, const char* name, const std::string& text, float maxWidth);
    static void setFittedLabel(ve::Widget* root, const char* name, const std::string& text, float maxWidth);

    // The ImageView `name` under `root` shows the sheet frame `frame`; an empty
    // frame leaves it as it is.
    static void setFrame(ve::TouchGroup* root, const char* name, const std::string& frame);
    static void setFrame(ve::Widget* root, const char* name, const std::string& frame);

    // A new (autoreleased) TouchGroup holding the root widget of `designerFile`.
    static ve::TouchGroup* loadUi(const char* designerFile);
};
