// Fault injection: each fault at rate 1 reaches a real client as that fault; the dice are
// reproducible from the seed; a slow answer does not hold up stop().
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <thread>

#include "sim/fault_dice.h"
#include "sim/simulator.h"
#include "sim_client.h"

using namespace tarvo::sim;
using namespace tarvo::sim::testing;

namespace {

// Credit query for the demo account of the default config. It charges nothing, so a test can
// repeat it and still expect 100.00.
const std::string kCredit = query("/api/credit.php", {{"user", "demo"}, {"key", "demo-key-0000"}});

// libcurl, as the client uses it: the result code tells a transport error from an answer.
struct CurlAnswer {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// Makes one GET on a fresh handle, so no connection is reused between calls. status is 0 when no
// response line arrived.
CurlAnswer curlGet(const std::string& url, long timeoutMs) {
    CurlAnswer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Keeps libcurl from using signals for its timeouts, which matters because one test calls this
    // from a second thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning anything but size * n would make curl abort with a write
    // error.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    answer.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim_.start()); }
    Simulator sim_;
};

TEST_F(FaultTest, DroppedConnectionGivesNoAnswerAtAll) {
    sim_.setFaults({.drop = 1});
    const auto answer = curlGet(sim_.baseUrl() + kCredit, 5000);
#ifdef _WIN32
    // The simulator cannot close a connection under cpp-httplib on Windows: it promises a length
    // and sends nothing, which reaches the client as an answer cut short.
    EXPECT_EQ(answer.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(answer.code);
#else
    EXPECT_EQ(answer.code, CURLE_GOT_NOTHING) << curl_easy_strerror(answer.code);
#endif
    EXPECT_TRUE(answer.body.empty());
    EXPECT_FALSE(httpGet(sim_.baseUrl(), kCredit).transportOk);
    // One drop for curlGet and one for httpGet; a client that quietly retried would raise the
    // count.
    EXPECT_EQ(sim_.faultCount(Fault::Drop), 2);
}

TEST_F(FaultTest, Http500AndGarbageAreHtmlPages) {
    struct Case {
        FaultRates rates;
        long status;
        Fault fault;
    } cases[] = {{{.http500 = 1}, 500, Fault::Http500}, {{.garbage = 1}, 200, Fault::Garbage}};
    for (const auto& c : cases) {
        // The new rates must replace the old ones: the second pass expects a 200 page, with
        // http500 back at 0.
        sim_.setFaults(c.rates);
        const auto answer = curlGet(sim_.baseUrl() + kCredit, 5000);
        EXPECT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_NE(answer.body.find("<html>"), std::string::npos);
        EXPECT_TRUE(parseJson(answer.body).is_discarded()) << answer.body;
        EXPECT_EQ(sim_.faultCount(c.fault), 1);
    }
}

TEST_F(FaultTest, SlowAnswerOutlastsTheClientTimeoutButStillComes) {
    sim_.setFaults({.slow = 1, .slowMs = 1500});
    // 200 ms is far below the 1500 ms pause, so this client gives up first, yet its request is
    // counted: hence 2 at the end.
    EXPECT_EQ(curlGet(sim_.baseUrl() + kCredit, 200).code, CURLE_OPERATION_TIMEDOUT);
    const auto patient = curlGet(sim_.baseUrl() + kCredit, 20000);
    EXPECT_EQ(patient.code, CURLE_OK);
    EXPECT_EQ(successItem(patient.body)["CREDITS"], "100.00");
    EXPECT_EQ(sim_.faultCount(Fault::Slow), 2);
}

TEST_F(FaultTest, FaultsSkipTheServiceSoNothingIsCharged) {
    sim_.setFaults({.drop = 1});
    curlGet(sim_.baseUrl() + query("/api/p.php", {{"user", "demo"}, {"key", "demo-key-0000"}, {"imei", "356796486317319"}, {"id", "9"}}), 5000);
    EXPECT_EQ(sim_.credit("demo"), 100.0);
    EXPECT_TRUE(sim_.referenceIds().empty());
    // A dropped submit still counts as a request; the charge and the order are what is missing.
    EXPECT_EQ(sim_.requestCount(Endpoint::Submit), 1);
}

TEST(FaultStopTest, StopCutsASlowAnswerShort) {
    Simulator sim;
    ASSERT_TRUE(sim.start());
    sim.setFaults({.slow = 1, .slowMs = 3'600'000});
    // The request blocks until the server stops, so it needs its own thread. stop() must wait for
    // the Slow count, or it could run before the request has reached the server.
    std::thread client([url = sim.baseUrl() + kCredit] { curlGet(url, 3'600'000); });
    while (sim.faultCount(Fault::Slow) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sim.stop();  // would wait an hour if the pause were not interrupted
    client.join();
    EXPECT_FALSE(sim.isRunning());
}

TEST(FaultDiceTest, SameSeedSameFaultsAndRatesAreRoughlyKept) {
    const FaultRates rates{.drop = 0.1, .http500 = 0.1, .garbage = 0.1, .slow = 0.2};
    FaultDice a(7), b(7), c(8);
    int drops = 0, slow = 0, differ = 0;
    for (int i = 0; i < 2000; ++i) {
        const FaultRoll ra = a.roll(rates), rb = b.roll(rates), rc = c.roll(rates);
        EXPECT_EQ(ra.drop, rb.drop);
        EXPECT_EQ(ra.garbage, rb.garbage);
        EXPECT_EQ(ra.slow, rb.slow);
        // Drop, http500 and garbage exclude one another within a roll; slow is not part of this
        // rule.
        EXPECT_LE(int(ra.drop) + int(ra.http500) + int(ra.garbage), 1);
        drops += ra.drop;
        slow += ra.slow;
        differ += ra.drop != rc.drop || ra.slow != rc.slow;
    }
    // 2000 rolls at 0.1 give about 200 drops with a standard deviation near 13, so the bounds lie
    // about six deviations away. Slow at 0.2 gives about 400. The seed is fixed, so the counts
    // repeat from run to run.
    EXPECT_GT(drops, 120);
    EXPECT_LT(drops, 280);
    EXPECT_GT(slow, 300);
    EXPECT_LT(slow, 500);
    EXPECT_GT(differ, 0);
    FaultDice never(1);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(never.roll({}).drop);
}

}  // namespace
