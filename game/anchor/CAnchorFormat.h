#pragma once

#include <string>

// Fills a designer label's own text, used as a printf format, with integers.
// Only "%d"-style conversions (flags, width) and "%%" are accepted, and no more
// of them than values given; any other format is returned unchanged (one log
// line), so a damaged layout file can never make printf read past its arguments.
class CAnchorFormat {
public:
    static std::string fillInts(const std::string& format, int a);
    static std::string fillInts(const std::string& format, int a, int b);
    // Number of integer conversions, or -1 when the format holds anything else.
    static int countIntConversions(const std::string& format);
};
