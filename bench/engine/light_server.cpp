/*
 * Runs a private nginx whose config holds each answer as a literal return text. start() checks the
 * service texts, writes the config into a temporary folder, tries ports and then reads the status
 * page until it answers; the destructor stops the server and deletes the folder. An object whose
 * folder_ is empty owns nothing, and its destructor does nothing. libcurl serves only to read
 * nginx's own counters, from which requestCount() subtracts the reads it made itself.
 */
#include "light_server.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace tarvo::bench {

namespace {

namespace fs = std::filesystem;

// A text as one single-quoted nginx string: quotes and backslashes escaped. nginx would read
// "$" as a variable, so a text holding one cannot be served (empty result).
std::string quoted(const std::string& text) {
    // An empty result can only mean refusal, since even an empty text comes back as two quotes.
    if (text.find('$') != std::string::npos) return {};
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string configText(const std::string& folder, int port, const std::vector<LightService>& services,
                       const std::vector<std::pair<std::string, std::string>>& pages) {
    std::ostringstream c;
    c << "worker_processes 1;\n"
         "daemon on;\n"
         "pid " << folder << "/nginx.pid;\n"
         "error_log " << folder << "/error.log warn;\n"
         "events { worker_connections 4096; }\n"
         "http {\n"
         "  access_log off;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c << "  " << kind << "_temp_path " << folder << "/" << kind << ";\n";
    // The very high request limit keeps nginx from closing reused connections during a run, which
    // would add reconnects to the measurement.
    c << "  keepalive_requests 100000000;\n"
         "  keepalive_timeout 120s;\n"
         "  default_type \"text/html; charset=UTF-8\";\n"
         "  server {\n"
         "    listen 127.0.0.1:" << port << ";\n"
         "    location = /nginx-status { stub_status; }\n";
    for (const auto& [path, text] : pages) c << "    location = " << path << " { return 200 " << quoted(text) << "; }\n";
    c <<
         "    location = /api/p.php {\n";
    // The first matching if returns; an unknown id falls through to the error text. For service 7
    // with reference 123, id=7 here yields REFERENCEID 123, and id=123 at r.php yields the result
    // answer. The reference is written without JSON quotes, so it has to be a plain number for the
    // answer to be valid JSON.
    for (const LightService& s : services) {
        c << "      if ($arg_id = " << quoted(s.serviceId) << ") { return 200 "
          << quoted("{\"SUCCESS\":[{\"MESSAGE\":\"Order received\",\"REFERENCEID\":" + s.referenceId + "}]}")
          << "; }\n";
    }
    c << "      return 200 '{\"ERROR\":[{\"MESSAGE\":\"Invalid value of Network Id!\"}]}';\n"
         "    }\n"
         "    location = /api/r.php {\n";
    for (const LightService& s : services)
        c << "      if ($arg_id = " << quoted(s.referenceId) << ") { return 200 " << quoted(s.resultAnswer) << "; }\n";
    c << "      return 200 '{\"ERROR\":[{\"MESSAGE\":\"Invalid Order ID!\"}]}';\n"
         "    }\n"
         "  }\n"
         "}\n";
    return c.str();
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool fetch(const std::string& url, std::string& body) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 3000L);
    // True says that the transfer completed, not that the HTTP status was 200, so callers have to
    // judge the body.
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok;
}

}  // namespace

std::string LightServer::command(const std::string& extra) const {
    return "nginx -q -p " + folder_ + " -c " + folder_ + "/nginx.conf -e " + folder_ + "/error.log" + extra;
}

std::unique_ptr<LightServer> LightServer::start(const std::vector<LightService>& services,
                                                const std::vector<std::pair<std::string, std::string>>& pages) {
    if (std::system("command -v nginx >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "nginx is not installed (scripts/setup installs nginx-light)\n");
        return nullptr;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    const fs::path folder = fs::temp_directory_path() / ("tarvo-bench-nginx-" + std::to_string(random()));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return nullptr;
    }
    for (const LightService& s : services) {
        if (quoted(s.resultAnswer).empty() || quoted(s.serviceId).empty()) {
            std::fprintf(stderr, "a fixed answer holds '$', which nginx cannot serve\n");
            fs::remove_all(folder, error);
            return nullptr;
        }
    }
    // A port nobody uses: nginx binds before it detaches and exits with a failure when the
    // port is taken, so a few random ones are tried.
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int port = 20000 + static_cast<int>(random() % 40000);
        // The temporary stream is closed at the end of this statement, so the config is written
        // out before nginx reads it. Each attempt overwrites it with a new port from 20000 to
        // 59999.
        std::ofstream(folder / "nginx.conf") << configText(folder.string(), port, services, pages);
        std::unique_ptr<LightServer> server(new LightServer(folder.string(), port));
        if (std::system((server->command("") + " 2>/dev/null").c_str()) != 0) {
            server->folder_.clear();  // nothing runs; the folder is kept for the next attempt
            continue;
        }
        // Sleeps at most 100 times 20 ms, 2 s in all, besides the time of the reads. If no read
        // succeeds, returning null destroys server, which stops nginx and removes the folder.
        for (int wait = 0; wait < 100 && server->requestCount() < 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (server->requestCount() >= 0) return server;
        std::fprintf(stderr, "nginx started but does not answer on port %d\n", port);
        return nullptr;
    }
    std::fprintf(stderr, "nginx did not start (see %s/error.log)\n", folder.c_str());
    return nullptr;
}

LightServer::~LightServer() {
    if (folder_.empty()) return;
    std::system((command(" -s stop") + " 2>/dev/null").c_str());
    const fs::path pid = fs::path(folder_) / "nginx.pid";
    // The stop command only signals nginx and returns. nginx deletes its pid file on exit, so the
    // folder is removed after that, or after about 5 s (250 x 20 ms) of waiting.
    for (int wait = 0; wait < 250 && fs::exists(pid); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code error;
    fs::remove_all(folder_, error);
}

std::string LightServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

long LightServer::requestCount() {
    std::string body;
    if (!fetch(baseUrl() + "/nginx-status", body)) return -1;
    ++statusReads_;
    // "Active connections: 1 \nserver accepts handled requests\n 7 7 12 \n..."
    std::istringstream lines(body);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    long accepted = 0, handled = 0, requests = -1;
    lines >> accepted >> handled >> requests;
    // nginx counts the status request being answered too, so statusReads_ is raised before this:
    // 12 requests with 3 status reads give 9. A page that ends before the third number leaves
    // requests at -1.
    return requests < 0 ? -1 : requests - statusReads_;
}

}  // namespace tarvo::bench
