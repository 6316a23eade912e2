// Answer size: a body (after gzip decoding) larger than the session's cap ends the transfer as a
// failure with an empty body, and the buffer never grows past the cap. The gzip bombs come from
// a loopback server.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "api/api_client.h"
#include "api/http_session.h"
#include "sim/gzip_bomb.h"
#include "http_test_support.h"

namespace tarvo {
namespace {

class AnswerSizeTest : public testing::Test {
protected:
    static constexpr std::int64_t kMegabyte = 1024 * 1024;

    void SetUp() override
    {
        auto& s = server.server();
        // A JSON answer padded with blanks, sent gzip-compressed: 40 MB decoded.
        static const std::string bomb = [] { return sim::gzipOfBlanks(40 * kMegabyte); }();
        static const std::string small = sim::gzipOfBlanks(1000);
        const auto gzipped = [](const std::string& body) {
            return [&body](const httplib::Request&, httplib::Response& res) {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(body, "application/json");
            };
        };
        s.Get("/bomb", gzipped(bomb));
        s.Get("/api/credit.php", gzipped(bomb));
        s.Get("/small", gzipped(small));
        // Answers a little over the cap of submissions and results: valid JSON, padded.
        static const std::string overQueryCap = [] {
            std::string body = R"({"SUCCESS":[{"REFERENCEID":"41872305","STATUS":"2","CODE":"x"}]})";
            body.append(ApiClient::kQueryAnswerBytes, ' ');
            return body;
        }();
        for (const char* path : {"/api/p.php", "/api/r.php", "/api/service.php"}) {
            s.Get(path, [](const httplib::Request&, httplib::Response& res) {
                res.set_content(overQueryCap, "application/json");
            });
        }
        s.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "application/octet-stream");
        });
        s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // No Content-Length: the size is only known while the body arrives.
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= 5000) {
                    sink.done();
                    return true;
                }
                const std::string piece(1000, 'y');
                return sink.write(piece.data(), piece.size());
            });
        });
        ASSERT_TRUE(server.start());
    }

    test::LocalServer server;
};

TEST_F(AnswerSizeTest, AnswersOverTheCapFailWithAnEmptyBody)
{
    struct Case {
        const char* path;
        std::int64_t cap;
        bool fits;
        std::size_t length;  // decoded body length when it fits
    };
    const Case cases[] = {
        {"/bomb", HttpSession::kDefaultMaxAnswerBytes, false, 0},  // gzip expanding past 32 MB
        {"/bomb", 50 * kMegabyte, true, 40 * kMegabyte},
        {"/small", 1000, true, 1000},                              // exactly the cap
        {"/small", 999, false, 0},
        {"/plain", 4999, false, 0},                                // announced length too large
        {"/plain", 5000, true, 5000},
        {"/chunked", 4999, false, 0},                              // no length announced
        {"/chunked", 5000, true, 5000},
    };
    for (const Case& c : cases) {
        HttpSession session;
        ASSERT_TRUE(session.setMaxAnswerBytes(c.cap));
        session.setTimeouts(3000, 20000);
        session.open(server.url(c.path));
        EXPECT_EQ(session.send(), c.fits) << c.path << " " << c.cap;
        EXPECT_EQ(session.lastResult(), c.fits ? CURLE_OK : CURLE_FILESIZE_EXCEEDED) << c.path << " " << c.cap;
        EXPECT_EQ(session.responseBytes().size(), c.length) << c.path << " " << c.cap;
        // The buffer grows no further than the cap.
        EXPECT_LE(session.bodyBuffer().capacity(), std::max<std::int64_t>(c.cap, ResponseBuffer::kInitialCapacity))
            << c.path << " " << c.cap;
    }
}

TEST_F(AnswerSizeTest, ABombedBalanceAnswerReadsAsNoBalance)
{
    const ApiClient api(AppSettings{server.baseUrl(), "user", "key", ""});
    EXPECT_EQ(api.balanceText(), "0");
}

// Submissions, results and the balance have a cap of their own, far below the service list's:
// twenty jobs at once never hold a service list's worth each. A submission whose answer was
// cut off may still have made an order.
TEST_F(AnswerSizeTest, QueryAnswersHaveTheirOwnSmallerCap)
{
    const ApiClient api(AppSettings{server.baseUrl(), "user", "key", ""});
    EXPECT_EQ(api.result("41872305"), "");
    EXPECT_EQ(api.submit("356796486317319", "9"), (SubmitOutcome{SubmitKind::AnswerUnknown, {}}));
    const FetchResult list = api.serviceList();
    EXPECT_EQ(list.failure, "");
    EXPECT_GT(list.text.size(), static_cast<std::size_t>(ApiClient::kQueryAnswerBytes));
    const BalanceResult balance = api.balance();  // the 40 MB gzip answer
    EXPECT_EQ(balance.text, "");
    EXPECT_EQ(balance.failure, "the answer is larger than 1024 KB");
}

TEST(ResponseBufferLimit, GrowthStopsAtTheLimitButNeverBelowTheData)
{
    ResponseBuffer buffer;
    buffer.setGrowthLimit(10000);
    ASSERT_TRUE(buffer.append(std::string(6000, 'a')));
    EXPECT_EQ(buffer.capacity(), 10000);  // not 12,000
    ASSERT_TRUE(buffer.append(std::string(6000, 'b')));
    EXPECT_EQ(buffer.capacity(), 12000);  // the data needs it: the limit is the caller's to enforce
    EXPECT_EQ(buffer.used(), 12000);
}

}  // namespace
}  // namespace tarvo
