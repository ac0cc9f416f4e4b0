#include "engine/platform/CurlHttpTransport.h"

#include <cmath>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <pthread.h>
#include <unordered_set>
#include <vector>

#include "engine/core/Log.h"

namespace ve {
namespace {

constexpr int kMaxIdleReuseSeconds = 10;

struct Job {
    HttpTransferOrder transfer;
    HttpTransport::Done done;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpTransferResult result;
    bool tooBig = false;
    char errbuf[CURL_ERROR_SIZE] = {};
};

size_t onBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* job = static_cast<Job*>(userdata);
    size_t n = size * nmemb;
    // Counted here as well because a response need not announce its size. With a limit of 1000 and
    // 900 bytes held, a chunk of 200 is refused whole.
    if (job->result.body.size() + n > job->transfer.maxResponseBytes) {
        job->tooBig = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    job->result.body.insert(job->result.body.end(), ptr, ptr + n);
    return n;
}

size_t onHeader(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* job = static_cast<Job*>(userdata);
    size_t n = size * nmemb;
    // libcurl's header data is not null-terminated, so the length has to be given.
    std::string line(ptr, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A new status line (redirect, 100-continue) starts a fresh header block.
    if (line.rfind("HTTP/", 0) == 0) job->result.headers.clear();
    // The blank line that ends a header block is empty by now and is left out.
    if (!line.empty()) job->result.headers.push_back(std::move(line));
    return n;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The mutex guards incoming, stop and caFile, which other threads touch. While the worker runs,
// active, workerCaFile and the handles are its own, apart from wake-ups on multi.
struct CurlHttpTransport::Impl {
    std::mutex mutex;
    std::deque<std::unique_ptr<Job>> incoming;
    bool stop = false;
    std::string caFile;
    std::string workerCaFile;  // the worker's copy, taken under the lock
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::unordered_set<Job*> active;
    std::thread worker;

    void setup(Job* job);
    void finish(Job* job, CURLcode rc);
    void run();
};

// A fresh easy handle per transfer: libcurl 7.88's curl_easy_reset drops the
// cookie-file list without freeing it, so reused handles would leak.
void CurlHttpTransport::Impl::setup(Job* job) {
    CURL* e = curl_easy_init();
    job->easy = e;
    const auto& s = job->transfer;
    curl_easy_setopt(e, CURLOPT_PRIVATE, job);
    curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(s.connectTimeoutSeconds * 1000)));
    // libcurl has no per-read timeout; "under one byte per second for N seconds" is a stall of N seconds.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(s.readTimeoutSeconds))));
    if (s.totalTimeoutSeconds > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(s.totalTimeoutSeconds * 1000)));
    // A pooled connection idle longer than this is closed, not reused: servers drop idle
    // connections after some seconds (ours after 15), and one reused just as the server closes it,
    // or one a changed network left dead without a word, costs a failure or a time-out.
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(kMaxIdleReuseSeconds));
    if (s.freshConnection) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    // A connection that went dead under a transfer is noticed by the time-outs; keep-alive probes
    // also find it between transfers.
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 5L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!workerCaFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, workerCaFile.c_str());
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // in-memory cookie engine, nothing read from disk
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, job);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, job);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->errbuf);
    if (s.type == HttpRequest::Type::POST) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.empty() ? "" : s.body.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // No "Expect: 100-continue" round trip before large bodies.
    job->headerList = curl_slist_append(nullptr, "Expect:");
    for (auto& h : s.headers) job->headerList = curl_slist_append(job->headerList, h.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, job->headerList);
}

void CurlHttpTransport::Impl::finish(Job* job, CURLcode rc) {
    long code = 0;
    curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &code);
    job->result.code = code;
    if (rc == CURLE_OK) {
        job->result.succeed = true;
    } else {
        job->result.succeed = false;
        if (!job->transfer.keepPartialBody || job->tooBig) job->result.body.clear();  // never half a body unasked
        if (job->tooBig || rc == CURLE_FILESIZE_EXCEEDED)
            job->result.error = "response larger than " + std::to_string(job->transfer.maxResponseBytes) + " bytes";
        else
            job->result.error = job->errbuf[0] ? job->errbuf : curl_easy_strerror(rc);
        if (rc == CURLE_OPERATION_TIMEDOUT) job->result.error = "timed out: " + job->result.error;
    }
    curl_multi_remove_handle(multi, job->easy);
    curl_easy_cleanup(job->easy);
    curl_slist_free_all(job->headerList);
    active.erase(job);
    auto done = std::move(job->done);
    auto result = std::move(job->result);
    delete job;
    done(std::move(result));
}

void CurlHttpTransport::Impl::run() {
    pthread_setname_np(pthread_self(), "ve-http");
    for (;;) {
        std::deque<std::unique_ptr<Job>> batch;
        {
            std::lock_guard lock(mutex);
            if (stop) break;
            // Taking the whole queue in one swap keeps the lock short; handles are set up outside
            // it.
            batch.swap(incoming);
            workerCaFile = caFile;
        }
        for (auto& j : batch) {
            // From here the raw pointer in active stands for ownership, and finish does the
            // delete.
            Job* job = j.release();
            setup(job);
            active.insert(job);
            CURLMcode mc = curl_multi_add_handle(multi, job->easy);
            if (mc != CURLM_OK) {
                // finish prefers errbuf to the general text for its code, so the multi error
                // reaches the caller this way.
                std::snprintf(job->errbuf, sizeof job->errbuf, "%s", curl_multi_strerror(mc));
                finish(job, CURLE_FAILED_INIT);
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Job* job = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
            // The message is libcurl's and is not valid once its handle is removed, so the result
            // code is passed by value.
            finish(job, msg->data.result);
        }
        // Sleeps until a socket is ready, a wake-up arrives or a second has passed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: everything still carried fails, so every request is delivered once.
    while (!active.empty()) {
        // Taken afresh each time round, since finish erases the job from the set.
        Job* job = *active.begin();
        std::snprintf(job->errbuf, sizeof job->errbuf, "transport shut down");
        finish(job, CURLE_ABORTED_BY_CALLBACK);
    }
    std::deque<std::unique_ptr<Job>> rest;
    {
        std::lock_guard lock(mutex);
        rest.swap(incoming);
    }
    // These jobs never got a handle, so there is nothing of libcurl's to free.
    for (auto& j : rest) j->done({false, 0, {}, {}, "transport shut down"});
}

CurlHttpTransport::CurlHttpTransport() : impl_(std::make_unique<Impl>()) {
    globalInit();
    impl_->multi = curl_multi_init();
    // Beyond this, transfers to one host queue for a free connection, as browsers do;
    // small servers with a fixed thread pool stay responsive.
    curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
    impl_->share = curl_share_init();
    // No lock callbacks are set, which holds only while all handles on this share are used by the
    // one worker thread.
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // Started last, because run uses multi and share at once.
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

CurlHttpTransport::~CurlHttpTransport() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
    }
    // One of the few multi calls allowed from another thread; it ends the worker's poll early.
    curl_multi_wakeup(impl_->multi);
    // The worker still removes handles from multi while it shuts down, so both cleanups must wait
    // for the join.
    impl_->worker.join();
    curl_multi_cleanup(impl_->multi);
    curl_share_cleanup(impl_->share);
}

void CurlHttpTransport::start(HttpTransferOrder transfer, Done done) {
    auto job = std::make_unique<Job>();
    job->transfer = std::move(transfer);
    job->done = std::move(done);
    bool wake = false;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stop) {
            job->done({false, 0, {}, {}, "transport shut down"});
            return;
        }
        // A non-empty queue already has a wake-up on its way that the worker
        // answers before taking the queue.
        wake = impl_->incoming.empty();
        impl_->incoming.push_back(std::move(job));
    }
    if (wake) curl_multi_wakeup(impl_->multi);
}

void CurlHttpTransport::setCaFile(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    // Used for jobs the worker takes from the queue after this; transfers already set up keep
    // their file.
    impl_->caFile = path;
}

}  // namespace ve
