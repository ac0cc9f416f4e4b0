/*
 * Counts the integer conversions in a label's text before using it as a printf format. checked()
 * turns a refused format into an empty string, on which both fillInts() versions hand back the
 * original text.
 */
#include "anchor/CAnchorFormat.h"

#include <cstdio>

#include "engine/core/Log.h"

int CAnchorFormat::countIntConversions(const std::string& format) {
    int count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        while (i < format.size() && (format[i] == '-' || format[i] == '0' || format[i] == '+' || format[i] == ' '))
            ++i;
        // At most three width digits are taken: "%02d/%d" counts 2, while "%1234d", "%.1f" and a
        // "%" at the very end give -1.
        int digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 3) {
            ++i;
            ++digits;
        }
        if (i >= format.size() || (format[i] != 'd' && format[i] != 'i')) return -1;
        ++count;
    }
    return count;
}

namespace {
std::string checked(const std::string& format, int maxArgs) {
    int n = CAnchorFormat::countIntConversions(format);
    if (n < 0 || n > maxArgs) {
        ve::log("CAnchorFormat: label format \"%s\" does not take %d integer(s); left as it is", format.c_str(),
                maxArgs);
        return {};
    }
    return format;
}
}  // namespace

std::string CAnchorFormat::fillInts(const std::string& format, int a) {
    if (checked(format, 1).empty()) return format;
    // A longer result is cut to 511 characters; spare arguments are ignored.
    char buf[512];
    std::snprintf(buf, sizeof buf, format.c_str(), a);
    return buf;
}

std::string CAnchorFormat::fillInts(const std::string& format, int a, int b) {
    if (checked(format, 2).empty()) return format;
    char buf[512];
    std::snprintf(buf, sizeof buf, format.c_str(), a, b);
    return buf;
}
