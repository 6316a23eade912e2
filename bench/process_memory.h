#pragma once
// Resident memory of the benchmark's own process, read from /proc/self/status (Linux; the
// benchmarks are run on the build machine).
#include <fstream>
#include <string>

namespace tarvo::bench {

// A field of /proc/self/status in kB: "VmRSS:" (now) or "VmHWM:" (peak); 0 when unknown.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

}  // namespace tarvo::bench
