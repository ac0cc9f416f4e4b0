/*
 * Manages the references that keep a request and its callback target alive until delivery. The
 * response retains its request.
 */
#include "engine/platform/HttpRequest.h"

#include "engine/platform/HttpResponse.h"

namespace ve {

HttpRequest::~HttpRequest() {
    if (target_) target_->release();
}

HttpRequest* HttpRequest::create() {
    auto* r = new HttpRequest();
    r->autorelease();
    return r;
}

void HttpRequest::setResponseCallback(Callback cb, Ref* keepAlive) {
    // Retained before the old one is released, so setting the same target again can't destroy it.
    if (keepAlive) keepAlive->retain();
    if (target_) target_->release();
    target_ = keepAlive;
    callback_ = std::move(cb);
}

void HttpRequest::deliver(HttpClient* client, HttpResponse* response) {
    // Emptied before the call, so a callback may set a new one for sending the request again.
    Callback cb = std::move(callback_);
    callback_ = nullptr;
    Ref* target = target_;
    target_ = nullptr;
    if (cb) cb(client, response);
    if (target) target->release();  // only now: the callback may drop the target's last other owner
}

HttpResponse::HttpResponse(HttpRequest* request) : request_(request) {
    if (request_) request_->retain();
}

HttpResponse::~HttpResponse() {
    if (request_) request_->release();
}

}  // namespace ve
