#pragma once
// What the engine's job tests share: a simulator started from a JSON configuration on
// 127.0.0.1, retry waits short enough for a test, and an observer that notes a batch's end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "engine/batch_observer.h"
#include "engine/query_job.h"
#include "sim/simulator.h"

namespace tarvo::test {

// Notes the end of a batch (finished, stopped or failed); every other report is ignored.
struct EndWatch : BatchObserver {
    void started() override {}
    void finished(bool) override { ended = true; }
    void stopped() override {}
    void poolFailed(const std::string&) override { ended = true; }
    void countersChanged(int, int) override {}
    void cursorFollow(int) override {}
    void backupDue() override {}
    std::atomic<bool> ended{false};
};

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
