// Platform services under load: the HTTP client against libcurl's multi
// interface driven directly, and the settings store's flush.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/AutoreleasePool.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/CurlHttpTransport.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Settings.h"

namespace {

constexpr int kRequests = 1000;
const std::string kBody = "jsonstr={\"key\":\"KRV_00001121\",\"value\":{\"Krvos\":\"100042\",\"LGCK\":\"abc\"}}\n";

// One loopback server for the whole run.
struct Server {
    // The constructor returns only when the server is accepting, so url() can be used at once and
    // the first request is not refused.
    httplib::Server srv;
    std::thread thread;
    int port = 0;
    Server() {
        srv.Post("/API.asmx/AnchorAPI", [](const httplib::Request&, httplib::Response& rs) {
            rs.set_content("{\"MegSte\":10000,\"MegBody\":{}}", "application/json");
        });
        srv.set_tcp_nodelay(true);  // else Nagle and delayed ACKs set the pace, not the clients
        srv.set_keep_alive_max_count(1000000);  // the default closes connections every 5 requests
        // Binding happens before the thread starts, so port is set before anyone can read it; the
        // thread then only listens on the bound socket.
        port = srv.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::yield();
    }
    // stop() makes listen_after_bind() return. The join must follow, because destroying a
    // std::thread that is still joinable ends the process.
    ~Server() {
        srv.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/API.asmx/AnchorAPI"; }
};

// Built on first use and kept until exit, so the benchmarks share one server and its start-up is
// not part of any timed loop.
Server& server() {
    static Server s;
    return s;
}

// Keeps a fixed number of requests in flight: the benchmark starts the first ones, and each
// completion starts one more until kRequests have been sent. With 8 in flight, 8 come from the
// benchmark's loop and 992 from onDone().
class Sender : public ve::Ref {
public:
    int sent = 0, done = 0, failed = 0;
    std::string url;
    void sendOne() {
        auto* req = ve::HttpRequest::create();
        req->setRequestType(ve::HttpRequest::Type::POST);
        req->setUrl(url);
        req->setTag("15");
        req->setRequestData(kBody.data(), kBody.size());
        req->setResponseCallback(this, &Sender::onDone);
        ve::HttpClient::getInstance()->send(req);
        ++sent;
    }
    void onDone(ve::HttpClient*, ve::HttpResponse* r) {
        // Failures count as done too, so a failing run still comes to its end and is reported
        // through failed.
        ++done;
        if (!r->isSucceed() || r->getResponseCode() != 200) ++failed;
        // Once the last request is out, the remaining completions only count down what is in
        // flight.
        if (sent < kRequests) sendOne();
    }
};

void BM_HttpClient_1000Posts(benchmark::State& state) {
    const int inFlight = static_cast<int>(state.range(0));
    std::string url = server().url();
    auto transport = std::make_shared<ve::CurlHttpTransport>();
    ve::HttpClient::getInstance()->setTransport(transport);
    for (auto _ : state) {
        auto* s = new Sender();
        s->url = url;
        for (int i = 0; i < inFlight; ++i) s->sendOne();
        // Without a limit, a completion that does not arrive would keep this loop spinning for
        // ever.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (s->done < kRequests && std::chrono::steady_clock::now() < deadline) {
            // A frame loop with nothing else to do: deliver, end the frame, repeat.
            if (ve::MainThreadQueue::getInstance()->drain() == 0) std::this_thread::yield();
            // sendOne() does not release what create() gave it, so the pool is drained on every
            // pass, as at the end of a frame, rather than once after 1000 requests.
            ve::AutoreleasePool::getInstance()->drain();
        }
        if (s->failed || s->done < kRequests) state.SkipWithError("requests failed");
        s->release();
    }
    // The transport was installed in a singleton; taking it out keeps it from staying there after
    // this benchmark.
    ve::HttpClient::getInstance()->setTransport(nullptr);
    // Items are requests, here and in the libcurl versions, so the items-per-second figures can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * kRequests);
}
// Much of the time is spent in other threads or waiting for the network, which the CPU time of
// this thread would not show.
BENCHMARK(BM_HttpClient_1000Posts)->ArgName("inFlight")->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Reports every byte as consumed; any other count makes libcurl abort the transfer. Without a
// callback the bodies would go to standard output.
size_t discard(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

// The caller owns the handle and must take it out of the multi handle before cleaning it up.
CURL* makeEasy(const std::string& url) {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which matters when transfers run outside the main thread,
    // as in the hand-off benchmark.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
    // libcurl keeps this pointer and does not copy the data, so the body must outlive the
    // transfer; kBody lives as long as the program.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, kBody.data());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
    return e;
}

// The same load with libcurl alone: one multi handle, a fresh easy handle per request.
void BM_CurlMulti_1000Posts(benchmark::State& state) {
    const int inFlight = static_cast<int>(state.range(0));
    std::string url = server().url();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The multi handle owns the connection cache, so fresh easy handles can still reuse open
    // connections, also from one iteration to the next.
    CURLM* multi = curl_multi_init();
    // Eight is also the largest inFlight value registered below, so the cap does not hold requests
    // back.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
    for (auto _ : state) {
        int sent = 0, done = 0, failed = 0;
        for (; sent < inFlight; ++sent) curl_multi_add_handle(multi, makeEasy(url));
        while (done < kRequests) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                long code = 0;
                curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &code);
                if (m->data.result != CURLE_OK || code != 200) ++failed;
                // The message belongs to libcurl and is no longer valid once the handle is
                // removed, so the result, the code and the handle are read first.
                CURL* e = m->easy_handle;
                curl_multi_remove_handle(multi, e);
                curl_easy_cleanup(e);
                ++done;
                if (sent < kRequests) {
                    curl_multi_add_handle(multi, makeEasy(url));
                    ++sent;
                }
            }
            // Sleeps until a socket is ready, for one second at most; skipped after the last
            // completion, when there is nothing to wait for.
            if (done < kRequests) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        if (failed) state.SkipWithError("requests failed");
    }
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlMulti_1000Posts)->ArgName("inFlight")->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// libcurl alone again, but with the hand-over our client needs: completions go
// to a second thread, which queues the next request and wakes the curl thread.
// It shows what the two thread hops cost by themselves.
void BM_CurlMultiHandOff_1000Posts(benchmark::State& state) {
    const int inFlight = static_cast<int>(state.range(0));
    std::string url = server().url();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
    for (auto _ : state) {
        // Guards both queues. Their entries are only tokens: the value 1 is not read, just how
        // many there are.
        std::mutex m;
        std::deque<int> completions, requests;
        std::atomic<bool> stop{false};
        int failed = 0;
        // A multi handle may be used by one thread at a time, so adding, performing and removing
        // all happen here. The main thread only calls curl_multi_wakeup(), which libcurl allows
        // from any thread.
        std::thread curlThread([&] {
            while (!stop) {
                {
                    std::lock_guard lock(m);
                    for (; !requests.empty(); requests.pop_front()) curl_multi_add_handle(multi, makeEasy(url));
                }
                int running = 0;
                curl_multi_perform(multi, &running);
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                    if (msg->msg != CURLMSG_DONE) continue;
                    if (msg->data.result != CURLE_OK) ++failed;
                    CURL* e = msg->easy_handle;
                    curl_multi_remove_handle(multi, e);
                    curl_easy_cleanup(e);
                    std::lock_guard lock(m);
                    completions.push_back(1);
                }
                // A wakeup sent before this call makes it return at once, so a request queued
                // after the queue was emptied above does not wait for the timeout.
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        });
        int sent = 0, done = 0;
        {
            std::lock_guard lock(m);
            for (; sent < inFlight; ++sent) requests.push_back(1);
        }
        curl_multi_wakeup(multi);
        while (done < kRequests) {
            int got = 0;
            {
                std::lock_guard lock(m);
                got = static_cast<int>(completions.size());
                completions.clear();
                // One new request per completion, up to the total: with sent at 999 and three
                // completions, one is queued and done still rises by three.
                for (int i = 0; i < got && sent < kRequests; ++i, ++sent) requests.push_back(1);
            }
            done += got;
            if (got)
                curl_multi_wakeup(multi);
            else
                std::this_thread::yield();
        }
        // The flag goes first, then the wakeup; otherwise the thread could sit in its poll for up
        // to a second. After the join, failed can be read without the lock.
        stop = true;
        curl_multi_wakeup(multi);
        curlThread.join();
        if (failed) state.SkipWithError("requests failed");
    }
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlMultiHandOff_1000Posts)->ArgName("inFlight")->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// One iteration: change a value and flush (temporary file, fsync, rename).
void BM_Settings_SetAndFlush(benchmark::State& state) {
    // mkdtemp() replaces the X characters in place, so dir holds the real folder name afterwards.
    std::string dir = (std::filesystem::temp_directory_path() / "vesmora-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temp dir");
        return;
    }
    ve::FileUtils::getInstance()->setWritablePath(dir);
    auto* s = ve::Settings::getInstance();
    s->setFilePath("");
    // A realistic store: sound switches, plane position, guide steps.
    s->setBool("set_music", true);
    s->setBool("set_effect", true);
    s->setFloat("PlanePosX", 320.5f);
    s->setFloat("PlanePosY", 480.25f);
    s->setBool("majiangguided", true);
    s->setString("firstLockVideo", "1");
    // Makes the keys "0guide0" to "9guide9". The timed loop changes "1guide1", which already
    // exists, so the store keeps its size.
    for (int i = 0; i < 10; ++i) s->setInt(std::to_string(i) + "guide" + std::to_string(i), i);
    int n = 0;
    for (auto _ : state) {
        // Counting up makes the value differ from the one flushed in the iteration before.
        s->setInt("1guide1", ++n);
        if (!s->flush()) state.SkipWithError("flush failed");
    }
    s->setFilePath("");
    ve::FileUtils::getInstance()->setWritablePath("");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Settings_SetAndFlush)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
