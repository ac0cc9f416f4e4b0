#pragma once

#include <string>

class CInputBox {
public:
    // True when the bytes of value 0x80 or above number a multiple of 3 (the text
    // ends on a whole three-byte character).
    static bool IsGouHZLS(const std::string& text);
    // The first n bytes, without a trailing partial character; "" for n <= 0.
    static std::string SubMaxLength(const std::string& text, int n);
    // The text up to its first newline.
    static std::string FilterSpecialChar(const std::string& text);
};
