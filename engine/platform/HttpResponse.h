#pragma once

#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/platform/HttpRequest.h"

namespace ve {

// The answer to one HttpRequest; holds a reference on the request.
// `isSucceed` is network-level success: a 404 that arrived whole succeeded.
class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return request_; }
    bool isSucceed() const { return succeed_; }
    // HTTP status; 0 when no answer arrived.
    long getResponseCode() const { return code_; }
    const std::vector<char>& getResponseData() const { return data_; }
    std::string getResponseDataString() const { return std::string(data_.begin(), data_.end()); }
    const std::vector<std::string>& getResponseHeaders() const { return headers_; }
    // Why the transfer failed; "" on success.
    const std::string& getErrorBuffer() const { return error_; }

    void setSucceed(bool v) { succeed_ = v; }
    void setResponseCode(long v) { code_ = v; }
    void setResponseData(std::vector<char> v) { data_ = std::move(v); }
    void setResponseHeaders(std::vector<std::string> v) { headers_ = std::move(v); }
    void setErrorBuffer(std::string v) { error_ = std::move(v); }

private:
    HttpRequest* request_;
    bool succeed_ = false;
    long code_ = 0;
    std::vector<char> data_;
    std::vector<std::string> headers_;
    std::string error_;
};

}  // namespace ve
