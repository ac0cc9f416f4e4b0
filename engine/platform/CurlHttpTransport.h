#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/platform/HttpTransport.h"

namespace ve {

// libcurl multi interface on one worker thread: connections are reused and
// cookies set by a server are kept in memory (per host, for the life of this
// transport) and sent back to it. HTTPS verifies the peer and host name.
// Only http and https URLs are accepted, also on redirects. At most 8
// connections per host; further transfers queue for one. A connection idle
// for 10 s or more is not reused (servers close idle ones soon after).
class CurlHttpTransport : public HttpTransport {
public:
    CurlHttpTransport();
    ~CurlHttpTransport() override;  // fails transfers still running, joins the worker

    void start(HttpTransferOrder transfer, Done done) override;

    // A CA bundle other than the system's (tests with their own certificate).
    void setCaFile(const std::string& path);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ve
