#pragma once

#include <map>
#include <string>

namespace vs {

// One parsed request. Header names are lower case; the path is percent-decoded.
struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string remoteAddress;

    bool hasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

}  // namespace vs
