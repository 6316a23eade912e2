#pragma once
// Decides, with a seeded random source shared by all server threads, which faults hit a request.
#include <cstdint>
#include <mutex>
#include <random>

#include "sim/sim_config.h"

namespace tarvo::sim {

struct FaultRoll {
    bool drop = false;     // close the connection without an answer
    bool http500 = false;  // HTTP 500 with an HTML page
    bool garbage = false;  // HTTP 200 with an HTML page instead of JSON
    bool slow = false;     // answer only after the slow pause
};

class FaultDice {
public:
    explicit FaultDice(std::uint64_t seed) : engine_(seed) {}

    // At most one of drop, http500 and garbage (checked in that order); slow independently.
    FaultRoll roll(const FaultRates& rates);

private:
    bool hit(double rate);

    std::mutex mutex_;
    std::mt19937_64 engine_;
};

}  // namespace tarvo::sim
