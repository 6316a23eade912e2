#pragma once
// A light fixed-answer server for the engine benchmark: Debian's nginx (nginx-light) with one
// worker and no access log, started on a free loopback port with a config written into a
// temporary folder, answering the service's submit and result requests with fixed JSON texts
// in microseconds, so that a benchmark measures the client and not the server. Stopped (and
// its folder removed) when the object ends. Linux only, like the benchmarks.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::bench {

// One service the server knows: a submit with id=serviceId gets referenceId, a result request
// for that reference gets resultAnswer (a whole JSON answer text).
struct LightService {
    std::string serviceId;
    std::string referenceId;
    std::string resultAnswer;
};

class LightServer {
public:
    // Null (with the reason on stderr) when nginx is missing or does not start.
    // `pages`: further fixed answers, each a path ("/api/service.php") and its text.
    static std::unique_ptr<LightServer> start(const std::vector<LightService>& services,
                                              const std::vector<std::pair<std::string, std::string>>& pages = {});
    ~LightServer();
    LightServer(const LightServer&) = delete;
    LightServer& operator=(const LightServer&) = delete;

    std::string baseUrl() const;
    // Requests the server has answered so far, its own status requests left out; -1 when the
    // status page cannot be read.
    long requestCount();

private:
    LightServer(std::string folder, int port) : folder_(std::move(folder)), port_(port) {}
    std::string command(const std::string& extra) const;

    std::string folder_;
    int port_;
    long statusReads_ = 0;
};

}  // namespace tarvo::bench
