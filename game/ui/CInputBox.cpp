#include "ui/CInputBox.h"

bool CInputBox::IsGouHZLS(const std::string& text) {
    size_t high = 0;
    for (unsigned char c : text)
        if (c >= 0x80) ++high;
    return high % 3 == 0;
}

std::string CInputBox::SubMaxLength(const std::string& text, int n) {
    if (n <= 0) return "";
    std::string out = text.substr(0, static_cast<size_t>(n));
    while (!out.empty() && static_cast<unsigned char>(out.back()) >= 0x80 && !IsGouHZLS(out))
        out.pop_back();
    return out;
}

std::string CInputBox::FilterSpecialChar(const std::string& text) {
    size_t nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(0, nl);
}
