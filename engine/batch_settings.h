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
    // Records after this row that would need a new submission are left as they are (the
    // operator chose to run only as many as the balance pays for); -1: no such limit.
    int lastSubmitRow = -1;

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
        lastSubmitRow = other.lastSubmitRow;
        return *this;
    }
};

}  // namespace tarvo
