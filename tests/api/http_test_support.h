#pragma once
// Helpers for the HTTP tests: a cpp-httplib server on 127.0.0.1 (plain or TLS) that records
// every request it receives, a port that nobody listens on, and a self-signed certificate for a
// host name other than the loopback address.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/self_signed_cert.h"
#include "support/temp_dir.h"

namespace tarvo::test {

struct RecordedRequest {
    std::string method;
    std::string target;   // path and query exactly as sent
    std::string path;     // decoded path
    std::string version;  // "HTTP/1.1"
    httplib::Headers headers;
    httplib::Params params;
    int remotePort = 0;

    std::string header(const std::string& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

class LocalServer {
public:
    LocalServer() : server_(std::make_unique<httplib::Server>()) { record(); }
    LocalServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
        : server_(std::make_unique<httplib::SSLServer>(certFile.string().c_str(), keyFile.string().c_str())), tls_(true)
    {
        record();
    }
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return *server_; }

    bool start()
    {
        if (!server_->is_valid())
            return false;
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            return false;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 500 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server_->is_running();
    }

    void stop()
    {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    // HTTPS by the name "localhost" (also in the certificate): Windows' Schannel does not match
    // an address against a certificate's IP entries.
    std::string baseUrl() const
    {
        return std::string(tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
    }
    std::string url(const std::string& path) const { return baseUrl() + path; }

    std::vector<RecordedRequest> requests() const
    {
        std::lock_guard guard(mutex_);
        return requests_;
    }
    RecordedRequest lastRequest() const
    {
        std::lock_guard guard(mutex_);
        return requests_.empty() ? RecordedRequest{} : requests_.back();
    }

private:
    void record()
    {
        // Recorded before the handler runs, so a test reads it as soon as its request returns.
        server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard guard(mutex_);
            requests_.push_back({req.method, req.target, req.path, req.version, req.headers, req.params, req.remote_port});
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// A loopback port that was just free; connecting to it is refused.
inline int closedPort()
{
    LocalServer probe;
    if (!probe.start())
        return 0;
    const int port = probe.port();
    probe.stop();  // closes the listening socket
    return port;
}

// A self-signed certificate whose only name is "other.example", so that it never matches the
// loopback address a test connects to (for host name checks).
inline std::optional<SelfSignedCert> makeCertForOtherHost(const std::filesystem::path& dir)
{
    return makeSelfSignedCert(dir, "other.example");
}

}  // namespace tarvo::test
