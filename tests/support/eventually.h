#pragma once
// Waiting for a condition in a threaded test without turning a fault into a hang.
#include <chrono>
#include <thread>

namespace tarvo::test {

// Spins until condition() holds; false after a generous deadline instead of hanging.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tarvo::test
