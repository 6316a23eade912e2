#pragma once
// Bare libcurl loops in the engine's own request mix (a submit, then result polls of the
// returned reference until STATUS 2, at most 10), the floor an engine run is measured against:
// what libcurl alone does at the same concurrency over the same endpoints.
#include <string>

namespace tarvo::bench {

struct LoopFigures {
    long requests = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // user + system of the whole process during the loop
    double requestsPerSecond() const { return seconds > 0 ? requests / seconds : 0; }
    double cpuMicrosPerRequest() const { return requests > 0 ? 1e6 * cpuSeconds / requests : 0; }
};

// `threads` threads with one reused keep-alive easy handle each. With freshSubmits every
// submit opens (and closes) a connection of its own, as the engine's submissions do. A
// headerLine ("Name: value") is sent with every request, as the client sends its user agent.
LoopFigures easyHandlePerThread(const std::string& baseUrl, const std::string& serviceId, int threads,
                                double seconds, bool freshSubmits = false, const std::string& headerLine = {});
// One thread driving `threads` concurrent transfers through one multi handle.
LoopFigures multiHandle(const std::string& baseUrl, const std::string& serviceId, int threads, double seconds);

// The reference number in a submit answer ("" when none), and whether a result answer
// reports the order finished.
std::string referenceIn(const std::string& answer);
bool reportsFinished(const std::string& answer);

}  // namespace tarvo::bench
