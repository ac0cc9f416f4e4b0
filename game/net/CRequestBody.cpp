/*
 * Turns a JSON request into a form body, escaping only the written JSON so that the prefix keeps
 * its literal '='.
 */
#include "net/CRequestBody.h"

#include <json/writer.h>

std::string CRequestBody::formSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        // Escaping '%' keeps literal text intact: "%26" goes out as "%2526" and decodes back to
        // "%26".
        case '%': out += "%25"; break;
        case '&': out += "%26"; break;
        case '+': out += "%2B"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string CRequestBody::build(const Json::Value& request) {
    Json::FastWriter writer;
    return "jsonstr=" + formSafe(writer.write(request));
}
