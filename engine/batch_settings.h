#pragma once
// The settings of one batch, fixed when it starts. Only cursorFollow may change while the batch
// runs (the window thread flips it, jobs read it), so it is atomic.
#include <atomic>
#include <string>
#include <vector>

namespace tarvo {

struct BatchSettings {
    std::vector<std::string> resultFieldNames;  // field k goes to column k + 4
    int pollLimit = 0;
    int pollIntervalSeconds = 0;
    std::atomic<bool> cursorFollow{false};
    int threadCount = 20;  // lowered to the record count, raised to 1
    std::string serviceId;
    std::string serviceTime;  // "延时" marks a delayed service

    BatchSettings() = default;
    BatchSettings(const BatchSettings& other) { *this = other; }
    BatchSettings& operator=(const BatchSettings& other) {
        if (this == &other) return *this;
        resultFieldNames = other.resultFieldNames;
        pollLimit = other.pollLimit;
        pollIntervalSeconds = other.pollIntervalSeconds;
        cursorFollow.store(other.cursorFollow.load());
        threadCount = other.threadCount;
        serviceId = other.serviceId;
        serviceTime = other.serviceTime;
        return *this;
    }
};

}  // namespace tarvo
