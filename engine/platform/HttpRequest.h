#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"

namespace ve {

class HttpClient;
class HttpResponse;

// One HTTP request. The completion target is retained from setResponseCallback
// until the answer has been delivered (or the request dies undelivered).
class HttpRequest : public Ref {
public:
    enum class Type { GET, POST, UNKNOWN };
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;

    HttpRequest() = default;
    ~HttpRequest() override;
    // Autoreleased, like every create().
    static HttpRequest* create();

    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }
    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }
    // The POST body, copied byte for byte.
    void setRequestData(const char* data, size_t len) { data_.assign(data, data + len); }
    const std::vector<char>& getRequestData() const { return data_; }
    size_t getRequestDataSize() const { return data_.size(); }
    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }
    // Extra header lines ("Name: value").
    void setHeaders(std::vector<std::string> headers) { headers_ = std::move(headers); }
    const std::vector<std::string>& getHeaders() const { return headers_; }
    // Seconds; 0 keeps the client's default (connect, read) or sets no limit (total).
    void setTimeouts(double connect, double read, double total) {
        connectTimeout_ = connect;
        readTimeout_ = read;
        totalTimeout_ = total;
    }
    double getConnectTimeout() const { return connectTimeout_; }
    double getReadTimeout() const { return readTimeout_; }
    double getTotalTimeout() const { return totalTimeout_; }
    // A new connection rather than a pooled one (for a caller that must not meet a dead kept one).
    void setFreshConnection(bool v) { freshConnection_ = v; }
    bool getFreshConnection() const { return freshConnection_; }
    // A failed transfer still delivers the part of the body that arrived.
    void setKeepPartialBody(bool v) { keepPartialBody_ = v; }
    bool getKeepPartialBody() const { return keepPartialBody_; }

    // Target + member function; the target is retained until delivery.
    template <class T>
    void setResponseCallback(T* target, void (T::*fn)(HttpClient*, HttpResponse*)) {
        if (!target || !fn) {
            setResponseCallback(Callback{}, nullptr);
            return;
        }
        setResponseCallback([target, fn](HttpClient* c, HttpResponse* r) { (target->*fn)(c, r); },
                            static_cast<Ref*>(target));
    }
    // A plain function, optionally keeping `keepAlive` retained until delivery.
    void setResponseCallback(Callback cb, Ref* keepAlive = nullptr);
    Ref* getTarget() const { return target_; }
    bool hasCallback() const { return static_cast<bool>(callback_); }

    // Called once by the client on the main thread; drops the target afterwards.
    void deliver(HttpClient* client, HttpResponse* response);

private:
    Type type_ = Type::UNKNOWN;
    std::string url_;
    std::vector<char> data_;
    std::string tag_;
    std::vector<std::string> headers_;
    double connectTimeout_ = 0;
    double readTimeout_ = 0;
    double totalTimeout_ = 0;
    bool freshConnection_ = false;
    bool keepPartialBody_ = false;
    Callback callback_;
    Ref* target_ = nullptr;
};

}  // namespace ve
