#pragma once
// Simulator: the lookup service on a loopback HTTP(S) port, for tests, benchmarks and the demo.
//
//   tarvo::sim::Simulator sim;                 // built-in demo configuration
//   if (!sim.start()) { ... }                  // 127.0.0.1, a free port
//   settings.baseUrl = sim.baseUrl();          // "http://127.0.0.1:40123"
//   ...
//   EXPECT_EQ(sim.submitCount("356796486317319"), 1);
//
// Endpoints: /api/r.php (login check with id=0, result otherwise), /api/p.php (submit),
// /api/service.php (service list), /api/credit.php (balance). All counters and setters are
// thread-safe and may be used while the server runs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_config.h"

namespace tarvo::sim {

enum class Endpoint { LoginCheck, Result, Submit, ServiceList, Credit, Unknown };
// RedirectAfterOrder (queued only): the request is served (a submission takes its order and is
// charged), then answered with 302 to the same address, as a proxy in front of a service might.
enum class Fault { Drop, Http500, Garbage, Slow, RedirectAfterOrder };

class Simulator {
public:
    explicit Simulator(SimConfig config = SimConfig::builtInDefault());
    ~Simulator();  // stops the server
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds host:port (port 0 = a free port) and serves on a background thread. HTTPS when the
    // configuration names a certificate and key. False when binding or the TLS setup fails.
    bool start(std::string host = "127.0.0.1", int port = 0);
    // Stops serving; waits for running requests (pauses are cut short). Safe to call twice.
    void stop();
    bool isRunning() const;

    int port() const;
    std::string host() const;
    bool usesTls() const;
    // "http://127.0.0.1:<port>" (or https), no trailing "/".
    std::string baseUrl() const;

    // Changes while running.
    void setFaults(const FaultRates& rates);
    void setLatencyMs(int ms);  // also for requests already in their latency pause
    void setCredit(std::string_view user, double credit);
    void setScenario(const std::string& identifier, Scenario scenario);
    // The next requests to `endpoint` get these faults, one request each, in order, before the
    // dice of setFaults are rolled (Slow pauses for the configured slow_ms, then answers).
    void queueFaults(Endpoint endpoint, std::vector<Fault> faults);
    // One line per request (the key masked). Set before start().
    void setLogSink(std::function<void(const std::string&)> sink);

    // Counters.
    int requestCount(Endpoint endpoint) const;
    int totalRequests() const;
    int faultCount(Fault fault) const;
    // Requests being worked on right now: arrived, not yet answered and not inside the latency
    // or slow pause. With a long latency set (which also holds requests already in their
    // pause), 0 means no answer can come out any more until the latency is lowered.
    int busyRequests() const;
    // Submit requests naming it, faulted ones included (what the client sent, not what was charged).
    int submitCount(std::string_view identifier) const;
    std::map<std::string, int, std::less<>> submitCounts() const;  // by identifier
    std::optional<double> credit(std::string_view user) const;  // current balance
    std::vector<std::string> referenceIds() const;              // every id issued, in order
    std::vector<std::string> referenceIdsFor(std::string_view identifier) const;
    int pollCount(std::string_view referenceId) const;          // result requests for it
    // Zeroes the request, fault and submit counters; orders, credit and poll counts stay.
    void resetCounters();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::sim
