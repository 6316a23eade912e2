// bench-service-list [rounds, default 5]: times parseServiceList on answers of 2,000, 8,000
// and 32,000 services (each with a price, a time, and an INFO of three field lines, one of them
// shared by all, one by a tenth, one distinct), best of the rounds, as wall-clock time and as
// the process's CPU time (which other programs on a busy machine do not inflate). The time
// should grow linearly with the count: the per-service time stays flat. Target: 32,000 well
// under 1 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>

#include "api/service_list.h"

namespace {

std::string answerOf(int services) {
    std::string text = "{\"SUCCESS\":[{\"LIST\":{\"管理pc客户端(切勿提交)\":{\"GROUPNAME\":\"pc\",\"SERVICES\":{";
    for (int i = 0; i < services; ++i) {
        const std::string id = std::to_string(i);
        if (i > 0) text += ',';
        text += "\"" + id + "\":{\"SERVICEID\":\"" + id + "\",\"SERVICENAME\":\"服务 " + id +
                "\",\"SERVICENAME_LOCAL\":\"Service " + id + "\",\"CREDIT\":\"" + std::to_string(i % 97) +
                ".25\",\"TIME\":\"一\",\"INFO\":\"<b>型号</b>\\r\\n字段" + std::to_string(i % (services / 10)) +
                "\\r\\n唯一" + id + "\"}";
    }
    text += "}}}}]}";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%8s %10s %10s %12s %14s %10s\n", "services", "answer KB", "wall ms", "cpu ms", "cpu us/service",
                "info lines");
    for (int services : {2000, 8000, 32000}) {
        const std::string answer = answerOf(services);
        double best = 1e30;
        double bestCpu = 1e30;
        std::size_t lines = 0;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpuStart = std::clock();
            const tarvo::ServiceList list = tarvo::parseServiceList(answer);
            const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (list.entries.size() != static_cast<std::size_t>(services)) {
                std::fprintf(stderr, "wrong count %zu\n", list.entries.size());
                return 1;
            }
            lines = list.infoLines.size();
            best = std::min(best, ms);
            bestCpu = std::min(bestCpu, cpuMs);
        }
        std::printf("%8d %10zu %10.1f %12.1f %14.2f %10zu\n", services, answer.size() / 1024, best, bestCpu,
                    1000.0 * bestCpu / services, lines);
    }
    return 0;
}
