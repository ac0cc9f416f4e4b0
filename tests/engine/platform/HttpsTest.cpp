/*
 * Checks that an HTTPS fetch succeeds when the server's certificate is trusted and names the host,
 * and fails when either is missing. Certificates are made at run time with OpenSSL, written out as
 * PEM files and served by a TLS server on 127.0.0.1. Each case starts its own server and
 * transport, fetches one page through the HttpClient singleton, and lets go of the transport
 * before the server stops.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <thread>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "engine/platform/CurlHttpTransport.h"
#include "engine/platform/HttpClient.h"

using ve::HttpClient;
using ve::HttpRequest;
using ve::HttpResponse;

namespace {

// A throwaway self-signed certificate for `san` (e.g. "IP:127.0.0.1").
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    explicit SelfSigned(const char* san) {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // The version field counts from zero, so 2 means X.509 v3, which the extensions below
        // require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago until a day from now, so a slightly shifted clock does not
        // matter.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vesmora test"),
                                   -1, -1, 0);
        // The issuer equals the subject, which makes the certificate self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        // ctx starts uninitialised: this call sets it to use no configuration database, and the
        // next one names cert as both issuer and subject.
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // The alternative name is what the client compares with the host in the URL. CA:TRUE lets
        // the certificate act as its own issuer when it is given as the CA file.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, san}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // Adds a copy, so ext still has to be freed in each round.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers all the fields and extensions set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    bool writeCert(const std::string& path) const {
        FILE* f = fopen(path.c_str(), "w");
        if (!f) return false;
        bool ok = PEM_write_X509(f, cert) == 1;
        fclose(f);
        return ok;
    }
};

struct Result {
    int calls = 0;
    bool succeed = false;
    std::string body, error;
};

Result fetch(const std::string& url) {
    Result out;
    auto* req = HttpRequest::create();
    req->setRequestType(HttpRequest::Type::GET);
    req->setUrl(url);
    req->setResponseCallback([&out](HttpClient*, HttpResponse* r) {
        ++out.calls;
        out.succeed = r->isSucceed();
        out.body = r->getResponseDataString();
        out.error = r->getErrorBuffer();
    });
    HttpClient::getInstance()->send(req);
    // If nothing arrives in time, calls stays 0 and the caller's check for 1 fails.
    vetest::drainUntil([&] { return out.calls > 0; });
    return out;
}

}  // namespace

TEST(Https, CertificatesAndHostNamesAreVerified) {
    vetest::TempDir dir;
    SelfSigned good("IP:127.0.0.1");
    SelfSigned otherName("IP:127.0.0.2");
    ASSERT_TRUE(good.writeCert(dir.file("good.pem")));
    ASSERT_TRUE(otherName.writeCert(dir.file("other.pem")));

    struct Case {
        const char* what;
        const SelfSigned* serverCert;
        std::string caFile;  // "" = system store
        bool succeed;
    } cases[] = {
        {"unknown issuer", &good, "", false},
        {"trusted", &good, dir.file("good.pem"), true},
        {"trusted but for another host", &otherName, dir.file("other.pem"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::SSLServer srv(c.serverCert->cert, c.serverCert->key);
        srv.Get("/hello", [](const httplib::Request&, httplib::Response& rs) { rs.set_content("secure", "text/plain"); });
        int port = srv.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        std::thread t([&] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::yield();

        {
            // A new transport per case, so no connection or CA setting carries over from the one
            // before.
            auto transport = std::make_shared<ve::CurlHttpTransport>();
            transport->setCaFile(c.caFile);
            HttpClient::getInstance()->setTransport(transport);
            Result r = fetch("https://127.0.0.1:" + std::to_string(port) + "/hello");
            EXPECT_EQ(r.calls, 1);
            EXPECT_EQ(r.succeed, c.succeed) << r.error;
            if (c.succeed) {
                EXPECT_EQ(r.body, "secure");
            }
            // With the client's reference gone, the end of this block drops the last one held
            // here, before the server is stopped and joined.
            HttpClient::getInstance()->setTransport(nullptr);
        }
        srv.stop();
        t.join();
    }
}
