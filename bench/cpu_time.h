#pragma once
// CPU time (user + system) the benchmark's own process has used, from getrusage (Linux; the
// benchmarks run on the build machine). A server in another process is not counted.
#include <sys/resource.h>

namespace tarvo::bench {

struct CpuTime {
    double user = 0;    // seconds
    double system = 0;  // seconds
    double total() const { return user + system; }
    CpuTime operator-(const CpuTime& earlier) const { return {user - earlier.user, system - earlier.system}; }
};

inline CpuTime processCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

}  // namespace tarvo::bench
