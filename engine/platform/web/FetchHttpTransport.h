#pragma once

#include "engine/platform/HttpTransport.h"

namespace ve {

// The browser's own HTTP stack (Emscripten's Fetch over XMLHttpRequest). Transfers finish on the
// main thread from the browser's event loop. The browser keeps cookies and connections and
// enforces its same-origin rules; a page served beside the API needs no more. The connect and read
// time-outs add up to one limit on the whole transfer (the browser has no silence time-out).
class FetchHttpTransport : public HttpTransport {
public:
    void start(HttpTransferOrder transfer, Done done) override;
};

}  // namespace ve
