// Lifecycle of the in-process simulator: ports, stop, restart, counters.
#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "sim_client.h"

using namespace tarvo::sim;
using namespace tarvo::sim::testing;

namespace {

const std::string kLogin = query("/api/r.php", {{"user", "demo"}, {"id", "0"}, {"key", "demo-key-0000"}});

TEST(SimulatorTest, PortZeroPicksDistinctFreePorts) {
    Simulator a, b;
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start("127.0.0.1", 0));
    EXPECT_GT(a.port(), 0);
    EXPECT_NE(a.port(), b.port());
    EXPECT_EQ(a.baseUrl(), "http://127.0.0.1:" + std::to_string(a.port()));
    EXPECT_EQ(httpGet(a.baseUrl(), kLogin).body, "null");
    EXPECT_EQ(httpGet(b.baseUrl(), kLogin).body, "null");
}

TEST(SimulatorTest, BusyPortFailsAndAFixedFreePortWorks) {
    Simulator first;
    ASSERT_TRUE(first.start());
    Simulator second;
    EXPECT_FALSE(second.start("127.0.0.1", first.port()));
    EXPECT_FALSE(second.isRunning());

    const int port = first.port();
    first.stop();
    Simulator third;
    ASSERT_TRUE(third.start("127.0.0.1", port));
    EXPECT_EQ(third.port(), port);
    EXPECT_EQ(httpGet(third.baseUrl(), kLogin).body, "null");
}

TEST(SimulatorTest, StopClosesThePortAndStartServesAgainWithState) {
    Simulator sim;
    ASSERT_TRUE(sim.start());
    const std::string oldUrl = sim.baseUrl();
    const auto submit = query("/api/p.php", {{"user", "demo"}, {"key", "demo-key-0000"}, {"imei", "356796486317319"}, {"id", "9"}});
    EXPECT_NE(referenceOf(httpGet(oldUrl, submit).body), "");
    EXPECT_FALSE(sim.start());  // already running
    sim.stop();
    sim.stop();
    EXPECT_FALSE(sim.isRunning());
    EXPECT_FALSE(httpGet(oldUrl, kLogin, 1000).transportOk);

    ASSERT_TRUE(sim.start());
    EXPECT_EQ(sim.credit("demo"), 99.5);  // the account lives on
    EXPECT_EQ(httpGet(sim.baseUrl(), kLogin).body, "null");
}

TEST(SimulatorTest, CountersPerEndpointAndReset) {
    Simulator sim;
    ASSERT_TRUE(sim.start());
    const auto base = sim.baseUrl();
    httpGet(base, kLogin);
    httpGet(base, query("/api/service.php", {{"user", "demo"}}));
    httpGet(base, query("/api/credit.php", {{"user", "demo"}, {"key", "demo-key-0000"}}));
    httpGet(base, query("/api/credit.php", {{"user", "demo"}, {"key", "demo-key-0000"}}));
    const std::string ref = referenceOf(httpGet(base, query("/api/p.php", {{"user", "demo"}, {"key", "demo-key-0000"}, {"imei", "A1"}, {"id", "10"}})).body);
    httpGet(base, query("/api/r.php", {{"user", "demo"}, {"id", ref}, {"key", "demo-key-0000"}}));
    EXPECT_EQ(sim.requestCount(Endpoint::LoginCheck), 1);
    EXPECT_EQ(sim.requestCount(Endpoint::ServiceList), 1);
    EXPECT_EQ(sim.requestCount(Endpoint::Credit), 2);
    EXPECT_EQ(sim.requestCount(Endpoint::Submit), 1);
    EXPECT_EQ(sim.requestCount(Endpoint::Result), 1);
    EXPECT_EQ(sim.totalRequests(), 6);
    EXPECT_EQ(sim.submitCount("A1"), 1);
    EXPECT_EQ(sim.submitCount("B2"), 0);
    EXPECT_EQ(sim.pollCount(ref), 1);
    EXPECT_EQ(sim.credit("nobody"), std::nullopt);

    sim.resetCounters();
    EXPECT_EQ(sim.totalRequests(), 0);
    EXPECT_EQ(sim.submitCount("A1"), 0);
}

TEST(SimulatorTest, LogLinesMaskTheKey) {
    Simulator sim;
    std::vector<std::string> lines;
    std::mutex mutex;
    sim.setLogSink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    ASSERT_TRUE(sim.start());
    httpGet(sim.baseUrl(), kLogin);
    sim.stop();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("demo-key-0000"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("key=***"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("user=demo"), std::string::npos) << lines[0];
}

}  // namespace
