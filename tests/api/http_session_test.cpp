// HttpSession against a real HTTP server on 127.0.0.1.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/curl_share.h"
#include "api/http_session.h"
#include "api/http_session_pool.h"
#include "core/text_codec.h"
#include "http_test_support.h"

namespace tarvo {
namespace {

using test::LocalServer;

std::string brokenUtf8() { return "ok \xFF\xFE end \xE4\xB8 \xE4\xB8\xAD"; }

std::string bigBody()
{
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += std::to_string(i) + ",";
    return big;
}

std::string compressibleText()
{
    std::string text;
    while (text.size() < 20000)
        text += "型号: iPhone 14 Pro Max<br>";
    return text;
}

class HttpSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto& s = server.server();
        s.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello 中文", "text/plain"); });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
        s.Get("/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        s.Get("/start", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/middle"); });
        s.Get("/middle", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final", 301); });
        s.Get("/final", [](const httplib::Request&, httplib::Response& res) { res.set_content("final body", "text/plain"); });
        s.Get("/status", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("{\"ERROR\":[{\"MESSAGE\":\"busy\"}]}", "text/plain");
        });
        s.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "a=1; Path=/");
            res.set_header("Set-Cookie", "b=2");
            res.set_content("ok", "text/plain");
        });
        s.Get("/forget", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "a=; Max-Age=0");
            res.set_content("ok", "text/plain");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(brokenUtf8(), "text/plain; charset=GBK");  // the charset is not consulted
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(bigBody(), "application/octet-stream");
        });
        s.Get("/zipped", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(compressibleText(), "text/html");  // no charset parameter: compressed
        });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        // Any other target, e.g. the absolute URL a proxy receives.
        s.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("via proxy", "text/plain"); });
        ASSERT_TRUE(server.start());
    }

    LocalServer server;
};

TEST_F(HttpSessionTest, GetReturnsTheBodyAndStatus)
{
    HttpSession session;
    ASSERT_TRUE(session.valid());
    ASSERT_TRUE(session.open("GET", server.url("/text")));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(session.responseText(), "hello 中文");
    EXPECT_EQ(session.responseCode(), 200);
    EXPECT_EQ(server.lastRequest().method, "GET");
}

TEST_F(HttpSessionTest, HttpErrorStatusStillGivesTheBody)
{
    HttpSession session;
    session.open(server.url("/status"));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(session.responseCode(), 503);
    EXPECT_EQ(session.responseText(), "{\"ERROR\":[{\"MESSAGE\":\"busy\"}]}");
}

TEST_F(HttpSessionTest, HeaderTextLinesReachTheServer)
{
    HttpSession session;
    session.open("GET", server.url("/text"));
    session.setHeaderText("X-First: one\r\n\r\n\r\n\r\nX-Second: two\r\n");
    ASSERT_EQ(session.headerLines().size(), 2u);
    session.send();
    const auto request = server.lastRequest();
    EXPECT_EQ(request.header("X-First"), "one");
    EXPECT_EQ(request.header("X-Second"), "two");
}

TEST_F(HttpSessionTest, OpenClearsHeaderLinesUnlessAskedToKeepThem)
{
    HttpSession session;
    session.open("GET", server.url("/text"));
    session.setHeaderText("X-Kept: yes");
    session.send();
    session.open("GET", server.url("/text"), false);
    session.send();
    EXPECT_EQ(server.lastRequest().header("X-Kept"), "yes");
    session.open("GET", server.url("/text"));
    EXPECT_TRUE(session.headerLines().empty());
    session.send();
    EXPECT_FALSE(server.lastRequest().hasHeader("X-Kept"));
}

TEST_F(HttpSessionTest, MethodTextChoosesGetOrPostAndLowerCaseKeepsThePrevious)
{
    HttpSession session;
    ASSERT_TRUE(session.open("POST", server.url("/echo")));
    EXPECT_TRUE(session.send("a=1&b=2"));
    EXPECT_EQ(server.lastRequest().method, "POST");
    EXPECT_EQ(session.responseText(), "a=1&b=2");

    // "get" is not "GET": the POST setting (and the copied body) stay in force.
    ASSERT_TRUE(session.open("get", server.url("/echo")));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(server.lastRequest().method, "POST");
    EXPECT_EQ(session.responseText(), "a=1&b=2");

    ASSERT_TRUE(session.open("GET", server.url("/echo")));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(server.lastRequest().method, "GET");
}

TEST_F(HttpSessionTest, PostsTheUploadBufferThroughTheReadCallback)
{
    HttpSession session;
    ASSERT_TRUE(session.open("POST", server.url("/echo")));
    ASSERT_TRUE(session.setUploadData("first part, "));
    ASSERT_TRUE(session.appendUploadData(std::string(6000, 'z')));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(session.responseBytes(), "first part, " + std::string(6000, 'z'));
}

TEST_F(HttpSessionTest, InvalidUtf8BecomesReplacementCharacters)
{
    const std::string bytes = brokenUtf8();
    HttpSession session;
    session.open(server.url("/broken"));
    ASSERT_TRUE(session.send());
    EXPECT_EQ(session.responseBytes(), bytes);
    const std::string text = session.responseText();
    EXPECT_TRUE(isValidUtf8(text));
    EXPECT_EQ(text, sanitizeUtf8(bytes));
    EXPECT_TRUE(text.starts_with("ok \xEF\xBF\xBD"));
    EXPECT_TRUE(text.ends_with(" \xEF\xBF\xBD \xE4\xB8\xAD"));
}

TEST_F(HttpSessionTest, RedirectsAreFollowedToTheFinalBody)
{
    HttpSession session;
    session.open(server.url("/start"));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(session.responseText(), "final body");
    EXPECT_EQ(session.responseCode(), 200);
    // The header block holds the header lines of all three responses.
    const std::string headers = session.responseHeaderText();
    EXPECT_NE(headers.find("302"), std::string::npos);
    EXPECT_NE(headers.find("301"), std::string::npos);
    EXPECT_NE(headers.find("HTTP/1.1 200"), std::string::npos);
    EXPECT_TRUE(headers.ends_with("\r\n\r\n"));
}

TEST_F(HttpSessionTest, RedirectNotFollowedWhenSwitchedOff)
{
    HttpSession session;
    ASSERT_TRUE(session.setFollowRedirects(false));
    session.open(server.url("/start"));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(session.responseCode(), 302);
    EXPECT_NE(session.responseText(), "final body");
}

TEST_F(HttpSessionTest, LargeAnswerIsCollectedWhole)
{
    const std::string big = bigBody();
    HttpSession session;
    session.setAcceptEncoding(false);
    session.open(server.url("/big"));
    ASSERT_TRUE(session.send());
    EXPECT_EQ(session.responseBytes(), big);
    EXPECT_GE(session.bodyBuffer().capacity(), static_cast<std::int32_t>(big.size()));
}

TEST_F(HttpSessionTest, GzipAnswersAreDecoded)
{
    const std::string text = compressibleText();
    HttpSession session;
    session.open(server.url("/zipped"));
    ASSERT_TRUE(session.send());
    EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "gzip");
    EXPECT_NE(session.responseHeaderText().find("Content-Encoding: gzip"), std::string::npos);
    EXPECT_EQ(session.responseText(), text);
}

TEST_F(HttpSessionTest, CookiesAreMergedAndSentBackOnTheNextTransfer)
{
    HttpSession session;
    session.open(server.url("/cookies"));
    ASSERT_TRUE(session.send());
    EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));  // empty jar: no Cookie header
    EXPECT_EQ(session.cookieJar().text(), "; a=1; b=2; ");

    session.open(server.url("/forget"));
    ASSERT_TRUE(session.send());
    EXPECT_EQ(server.lastRequest().header("Cookie"), "a=1; b=2");
    EXPECT_EQ(session.cookieJar().text(), "; b=2; ");

    session.open(server.url("/text"));
    ASSERT_TRUE(session.send());
    EXPECT_EQ(server.lastRequest().header("Cookie"), "b=2");
}

TEST_F(HttpSessionTest, CookieSwitchOffNeitherStoresNorSends)
{
    HttpSession session;
    session.setCookiesEnabled(false);
    session.open(server.url("/cookies"));
    ASSERT_TRUE(session.send());
    EXPECT_TRUE(session.cookieJar().empty());
    session.open(server.url("/text"));
    ASSERT_TRUE(session.send());
    EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));
}

TEST_F(HttpSessionTest, HttpVersionKinds)
{
    struct Case {
        int kind;
        bool accepted;
        std::string version;
    };
    const Case cases[] = {{1, true, "HTTP/1.0"}, {2, true, "HTTP/1.1"}, {7, false, "HTTP/1.1"}};
    for (const Case& c : cases) {
        HttpSession session;
        EXPECT_EQ(session.setHttpVersion(c.kind), c.accepted) << c.kind;
        session.open(server.url("/text"));
        ASSERT_TRUE(session.send());
        EXPECT_EQ(server.lastRequest().version, c.version) << c.kind;
    }
}

TEST_F(HttpSessionTest, ProxyCarriesTheRequestAndItsCredentials)
{
    // The test server plays an HTTP proxy: it receives the absolute URL of the request.
    HttpSession session;
    ASSERT_TRUE(session.setProxy("127.0.0.1:" + std::to_string(server.port()), 1, "me", "p@ss"));
    session.open("http://service.invalid/api/credit.php?user=x");
    ASSERT_TRUE(session.send());
    EXPECT_EQ(session.responseText(), "via proxy");
    const auto request = server.lastRequest();
    EXPECT_EQ(request.target, "http://service.invalid/api/credit.php?user=x");
    // Basic base64("me:p@ss")
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic bWU6cEBzcw==");
}

TEST_F(HttpSessionTest, UnknownProxyKindMeansNoProxy)
{
    HttpSession session;
    ASSERT_TRUE(session.setProxy("127.0.0.1:1", 9));
    session.open(server.url("/text"));
    EXPECT_TRUE(session.send());
    EXPECT_EQ(session.responseText(), "hello 中文");
}

// Pooled sessions run their transfers on the pool's multi handles; failures must look the same.
std::shared_ptr<CurlSharePool> poolOrNone(bool pooled)
{
    return pooled ? std::make_shared<CurlSharePool>() : nullptr;
}

TEST_F(HttpSessionTest, TotalTimeOutEndsASlowTransfer)
{
    for (const bool pooled : {false, true}) {
        HttpSession session(poolOrNone(pooled));
        EXPECT_TRUE(session.setTimeouts(1000, 200));
        session.open(server.url("/slow"));
        EXPECT_FALSE(session.send()) << pooled;
        EXPECT_EQ(session.lastResult(), CURLE_OPERATION_TIMEDOUT) << pooled;
        EXPECT_EQ(session.responseText(), "");
    }
}

TEST(HttpSessionFailures, RefusedConnectionGivesFalseAndAnEmptyText)
{
    const int port = test::closedPort();
    ASSERT_GT(port, 0);
    for (const bool pooled : {false, true}) {
        HttpSession session(poolOrNone(pooled));
        session.open("http://127.0.0.1:" + std::to_string(port) + "/api/r.php");
        EXPECT_FALSE(session.send()) << pooled;
        EXPECT_EQ(session.lastResult(), CURLE_COULDNT_CONNECT) << pooled;
        EXPECT_EQ(session.responseText(), "");
        EXPECT_EQ(session.responseCode(), 0);
    }
}

TEST(HttpSessionFailures, OnlyHttpAndHttpsAreSpoken)
{
    test::TempDir dir;
    test::writeFileBytes(dir / "secret.txt", "do not read");
    HttpSession session;
    session.open("file://" + (dir / "secret.txt").string());
    EXPECT_FALSE(session.send());
    EXPECT_EQ(session.responseText(), "");
}

TEST_F(HttpSessionTest, SessionsFromOnePoolReuseTheConnection)
{
    auto pool = std::make_shared<CurlSharePool>();
    for (int i = 0; i < 3; ++i) {
        HttpSession session(pool);
        session.open(server.url("/text"));
        ASSERT_TRUE(session.send());
        EXPECT_EQ(session.responseText(), "hello 中文");
        EXPECT_EQ(session.connectCount(), i == 0 ? 1 : 0);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].remotePort, requests[0].remotePort);
    EXPECT_EQ(requests[2].remotePort, requests[0].remotePort);
    EXPECT_EQ(pool->idleCount(), 1u);
}

TEST_F(HttpSessionTest, SessionsWithoutPoolOpenNewConnections)
{
    for (int i = 0; i < 2; ++i) {
        HttpSession session;
        session.open(server.url("/text"));
        ASSERT_TRUE(session.send());
        EXPECT_EQ(session.connectCount(), 1);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].remotePort, requests[0].remotePort);
}

TEST_F(HttpSessionTest, LentSessionsComeBackWithTheirConnectionUnlessTheyGrewLarge)
{
    auto shares = std::make_shared<CurlSharePool>();
    int made = 0;
    HttpSessionPool pool([&] {
        ++made;
        return std::make_unique<HttpSession>(shares);
    }, 4, 100000);
    const HttpSession* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        const HttpSessionPool::Lease session = pool.acquire();
        if (i == 0)
            first = &*session;
        EXPECT_EQ(&*session, first);
        session->open(server.url("/text"));
        ASSERT_TRUE(session->send());
        EXPECT_EQ(session->responseText(), "hello 中文");
        EXPECT_EQ(session->connectCount(), i == 0 ? 1 : 0);
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(pool.idleCount(), 1u);
    {
        const HttpSessionPool::Lease session = pool.acquire();
        session->open(server.url("/big"));  // 300,000 bytes: past the 100,000 the pool keeps
        ASSERT_TRUE(session->send());
    }
    EXPECT_EQ(pool.idleCount(), 0u);
    {
        const HttpSessionPool::Lease one = pool.acquire();
        const HttpSessionPool::Lease two = pool.acquire();  // none idle: a second one is made
        EXPECT_NE(&*one, &*two);
    }
    EXPECT_EQ(made, 3);
    EXPECT_EQ(pool.idleCount(), 2u);
}

TEST_F(HttpSessionTest, FreshConnectionSessionsNeverReuseOne)
{
    auto shares = std::make_shared<CurlSharePool>();
    HttpSession session(shares);
    ASSERT_TRUE(session.setFreshConnection(true));
    for (const char* path : {"/text", "/text", "/start"}) {
        session.open(server.url(path));
        ASSERT_TRUE(session.send()) << path;
        EXPECT_GE(session.connectCount(), 1) << path;
    }
    EXPECT_EQ(session.responseText(), "final body");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);  // /text, /text, /start, /middle, /final
    for (std::size_t i = 0; i < requests.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_NE(requests[i].remotePort, requests[k].remotePort) << requests[i].target << " " << requests[k].target;
    // Switched off again, the next transfers share one connection.
    ASSERT_TRUE(session.setFreshConnection(false));
    session.open(server.url("/text"));
    ASSERT_TRUE(session.send());
    session.open(server.url("/text"));
    ASSERT_TRUE(session.send());
    EXPECT_EQ(session.connectCount(), 0);
}

TEST_F(HttpSessionTest, PooledSessionsOnManyThreadsAllGetTheirAnswers)
{
    auto pool = std::make_shared<CurlSharePool>();
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                HttpSession session(pool);
                session.open("POST", server.url("/echo"));
                const std::string body = "thread " + std::to_string(t) + " request " + std::to_string(i);
                if (session.send(body) && session.responseText() == body)
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 8 * 25);
    EXPECT_LE(pool->idleCount(), 8u);
}

}  // namespace
}  // namespace tarvo
