#pragma once

#include <string>

// The result of one download; valid only during the handler call.
struct HttpFileInfo {
    int responseCode = -1;  // HTTP status of the answer
    std::string localPath;  // writable folder + fileName
    std::string fileName;   // the tag's text after its last '/'
    std::string extension;  // the tag's text after its last '.'
    std::string url;
};
