// bench-answer-cap [decoded MB, default 315]: a loopback server answers the balance request
// with a gzip stream of that many MB of blanks (about 300 KB on the wire). Reports the time of
// ApiClient::balanceText() and the growth of the process's peak resident memory (VmHWM of
// /proc/self/status, Linux) across it. The cap of the balance request (ApiClient::kQueryAnswerBytes)
// should bound both: the request fails once 1 MB is decoded.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "api/api_client.h"
#include "api/http_session.h"
#include "sim/gzip_bomb.h"

namespace {

long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const long long megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 315;
    const std::string bomb = tarvo::sim::gzipOfBlanks(megabytes * 1024 * 1024);

    httplib::Server server;
    server.Get("/api/credit.php", [&bomb](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(bomb, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const tarvo::ApiClient api(tarvo::AppSettings{"http://127.0.0.1:" + std::to_string(port), "demo", "key", ""});
    const long before = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const std::string balance = api.balanceText();
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long after = peakKilobytes();
    server.stop();
    thread.join();

    std::printf("gzip answer: %zu KB on the wire, %lld MB decoded; cap %lld KB\n", bomb.size() / 1024, megabytes,
                static_cast<long long>(tarvo::ApiClient::kQueryAnswerBytes / 1024));
    std::printf("balanceText() = \"%s\" in %.0f ms (%.0f ms CPU, server side included); peak resident memory "
                "%ld MB before, %ld MB after (+%ld MB)\n",
                balance.c_str(), ms, cpuMs, before / 1024, after / 1024, (after - before) / 1024);
    return 0;
}
