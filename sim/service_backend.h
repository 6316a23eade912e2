#pragma once
// The lookup service's behaviour without the HTTP layer: accounts and their credit, the orders
// placed by submits, the answers to result polls, and the counters the tests read.
// Thread-safe: one mutex guards all state; every call is short.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_config.h"

namespace tarvo::sim {

struct Reply {
    int status = 200;
    std::string body;
};

class ServiceBackend {
public:
    explicit ServiceBackend(SimConfig config);

    Reply loginCheck(std::string_view user, std::string_view key) const;
    Reply result(std::string_view user, std::string_view key, std::string_view referenceId);
    Reply submit(std::string_view user, std::string_view key, std::string_view identifier, std::string_view serviceId);
    Reply serviceList(std::string_view user) const;
    Reply credit(std::string_view user, std::string_view key) const;

    static Reply error(std::string_view message);

    SimConfig configCopy() const;
    FaultRates faults() const;
    int latencyMs() const;
    void setFaults(const FaultRates& rates);
    void setLatencyMs(int ms);
    void setCredit(std::string_view user, std::int64_t micros);
    void setScenario(const std::string& identifier, Scenario scenario);

    int submitCount(std::string_view identifier) const;
    std::optional<std::int64_t> creditMicros(std::string_view user) const;
    std::vector<std::string> referenceIds() const;
    std::vector<std::string> referenceIdsFor(std::string_view identifier) const;
    int pollCount(std::string_view referenceId) const;
    void resetCounters();

private:
    struct Order {
        std::string referenceId;
        std::string user;
        std::string identifier;
        std::string serviceId;
        std::chrono::steady_clock::time_point submittedAt;
        int polls = 0;
        bool refunded = false;
    };

    // Account check shared by the keyed requests; an ERROR reply when it fails.
    std::optional<Reply> refuseAccount(std::string_view user, std::string_view key) const;
    Reply answerFor(Order& order) const;
    // With refund_rejected: gives an order answered STATUS 3 its price back (once).
    void refundIfRejected(Order& order, const Reply& answer);
    std::string nextReferenceId();

    mutable std::mutex mutex_;
    SimConfig config_;
    std::string serviceListBody_;
    std::mt19937_64 referenceSteps_;
    std::uint64_t lastReference_ = 0;
    std::map<std::string, Order> orders_;  // by reference id
    std::vector<std::string> issued_;
    std::map<std::string, int, std::less<>> submitCounts_;
    std::map<std::string, int, std::less<>> emptySubmitsGiven_;
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> lastAccepted_;
};

}  // namespace tarvo::sim
