#pragma once
// What the engine's job tests share: a simulator started from a JSON configuration on
// 127.0.0.1, and retry waits short enough for a test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/query_job.h"
#include "sim/simulator.h"

namespace tarvo::test {

// Parses the configuration and starts the simulator in out; either failing fails the test.
inline void startScriptedService(const char* configJson, std::unique_ptr<sim::Simulator>& out) {
    std::string error;
    auto config = sim::SimConfig::fromJsonText(configJson, &error);
    ASSERT_TRUE(config) << error;
    out = std::make_unique<sim::Simulator>(*config);
    ASSERT_TRUE(out->start());
}

// Retries of a request that never left wait 5, 10, 20, 20, ... ms.
inline QueryPacing quickPacing() {
    QueryPacing pacing;
    pacing.retryBaseMs = 5;
    pacing.retryMaxMs = 20;
    return pacing;
}

}  // namespace tarvo::test
