// HTTPS: certificates and host names are checked by default; a CA file lets a self-signed
// service be trusted; the checks can still be switched off on purpose.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

#include "api/curl_share.h"
#include "api/http_session.h"
#include "http_test_support.h"
#include "support/wine.h"

namespace tarvo {
namespace {

using test::SelfSignedCert;
using test::LocalServer;

// The suite makes two certificate pairs once, in one temporary directory, and the tests share
// them; each test starts its own server, so recorded requests never mix between tests.
class HttpTlsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        localhost = test::makeSelfSignedCert(dir->path());
        otherHost = test::makeCertForOtherHost(dir->path());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Starts a TLS server that presents the given pair and answers /hello. The optional is
    // dereferenced unchecked, which relies on SetUp having passed. A server that cannot start
    // gives null, so callers assert the pointer before using it.
    static std::unique_ptr<LocalServer> startServer(const std::optional<SelfSignedCert>& pair)
    {
        auto server = std::make_unique<LocalServer>(pair->certFile, pair->keyFile);
        server->server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"SUCCESS\":[{\"CREDITS\":1}]}", "text/plain");
        });
        if (!server->start())
            return nullptr;
        return server;
    }

    // A fatal failure here makes GoogleTest skip the test body, so the bodies can dereference both
    // optionals.
    void SetUp() override { ASSERT_TRUE(localhost && otherHost) << "openssl could not make certificates"; }

    static inline test::TempDir* dir = nullptr;
    static inline std::optional<SelfSignedCert> localhost;
    static inline std::optional<SelfSignedCert> otherHost;
};

TEST_F(HttpTlsTest, SelfSignedCertificateIsRefusedByDefault)
{
    if (test::runningUnderWine()) GTEST_SKIP() << test::kOnlyRealWindowsChecksCertificates;
    auto server = startServer(localhost);
    ASSERT_TRUE(server);
    HttpSession session;
    session.open(server->url("/hello"));
    EXPECT_FALSE(session.send());
    // This exact code tells a rejected certificate from other failures, such as a refused
    // connection, which would also make send() return false.
    EXPECT_EQ(session.lastResult(), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(session.responseText(), "");
}

TEST_F(HttpTlsTest, CaFileMakesTheSelfSignedCertificateTrusted)
{
    auto server = startServer(localhost);
    ASSERT_TRUE(server);
    HttpSession session;
    ASSERT_TRUE(session.setCaFile(localhost->certFile.string()));
    session.open(server->url("/hello"));
    EXPECT_TRUE(session.send()) << session.lastResultText();
    EXPECT_EQ(session.responseText(), "{\"SUCCESS\":[{\"CREDITS\":1}]}");
}

TEST_F(HttpTlsTest, TrustedCertificateForAnotherHostIsRefused)
{
    // The CA file makes the certificate itself trusted, which leaves its name as the reason to
    // refuse: the URL says localhost, the certificate other.example.
    auto server = startServer(otherHost);
    ASSERT_TRUE(server);
    HttpSession session;
    session.setCaFile(otherHost->certFile.string());
    session.open(server->url("/hello"));
    EXPECT_FALSE(session.send());
    EXPECT_EQ(session.lastResult(), CURLE_PEER_FAILED_VERIFICATION);

    // With the host check switched off on purpose, the same certificate passes.
    HttpSession lenient;
    lenient.setCaFile(otherHost->certFile.string());
    // The first flag keeps the certificate check on, the second drops the host name check.
    ASSERT_TRUE(lenient.setTlsVerification(true, false));
    lenient.open(server->url("/hello"));
    EXPECT_TRUE(lenient.send()) << lenient.lastResultText();
}

TEST_F(HttpTlsTest, ChecksCanBeSwitchedOffOnPurpose)
{
    auto server = startServer(localhost);
    ASSERT_TRUE(server);
    HttpSession session;
    ASSERT_TRUE(session.setTlsVerification(false, false));
    session.open(server->url("/hello"));
    EXPECT_TRUE(session.send()) << session.lastResultText();
}

TEST_F(HttpTlsTest, MissingCaFileDoesNotLowerTheChecks)
{
    if (test::runningUnderWine()) GTEST_SKIP() << test::kOnlyRealWindowsChecksCertificates;
    auto server = startServer(localhost);
    ASSERT_TRUE(server);
    HttpSession session;
    // No test creates missing.pem, and the result of setCaFile is left unasserted: what counts is
    // that send() still refuses the certificate.
    session.setCaFile((dir->path() / "missing.pem").string());
    session.open(server->url("/hello"));
    EXPECT_FALSE(session.send());
    EXPECT_EQ(session.responseText(), "");
}

TEST_F(HttpTlsTest, PooledSessionsReuseTheTlsConnection)
{
    auto server = startServer(localhost);
    ASSERT_TRUE(server);
    auto pool = std::make_shared<CurlSharePool>();
    for (int i = 0; i < 3; ++i) {
        // Each session is destroyed at the end of its round, so a connection can outlive it only
        // through the shared pool.
        HttpSession session(pool);
        session.setCaFile(localhost->certFile.string());
        session.open(server->url("/hello"));
        ASSERT_TRUE(session.send()) << session.lastResultText();
    }
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 3u);
    // The server records the client's port per request; an equal port in the first and third means
    // one connection carried both.
    EXPECT_EQ(requests[2].remotePort, requests[0].remotePort);
}

}  // namespace
}  // namespace tarvo
