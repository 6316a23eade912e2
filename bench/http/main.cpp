// bench-http [seconds per measurement, default 3] [rounds, default 3]
//
// Measures result requests per second against tarvo::sim::Simulator running in this process,
// over HTTP and over HTTPS (a self-signed certificate trusted through the CA file setting), with
// 1, 8 and 32 client threads:
//   floor     a bare libcurl loop that keeps one easy handle per thread (keep-alive reuse);
//   shared    ApiClient::result with connection sharing (a fresh HttpSession per request);
//   unshared  ApiClient::result without sharing (a new connection per request).
// The three run in turn for several rounds and their counts are added up, so that changing load
// from other programs on the machine affects all three alike.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "api/curl_global.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    std::string baseUrl;
    std::string caFile;
    std::string reference;
    std::string user = "demo";
    std::string key = "demo-key-0000";
};

struct Measurement {
    double perSecond = 0;
    long failures = 0;
};

// Runs `request` on `threads` threads for `seconds` after a short warm-up; counts successes.
Measurement measure(int threads, double seconds, const std::function<std::function<bool()>()>& makeWorker)
{
    // Kept apart from stop, so that warm-up requests run without being counted. A request is
    // counted if counting is on when it ends, so one begun during the warm-up can count and one
    // still open at the close does not.
    std::atomic<bool> counting{false};
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // Called on each thread, possibly at the same time as on the others, so a floor handle
            // belongs to a single thread.
            std::function<bool()> request = makeWorker();
            while (!stop.load(std::memory_order_relaxed)) {
                const bool ok = request();
                if (counting.load(std::memory_order_relaxed))
                    ++(ok ? done : failed);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    counting = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    counting = false;
    // The real span is measured because a sleep can last longer than asked.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (auto& thread : pool)
        thread.join();
    return {static_cast<double>(done.load()) / elapsed, failed.load()};
}

std::string resultUrl(const Target& target)
{
    // Nothing is percent-encoded here, so the fields must hold characters that a query allows as
    // they are; prepareReference checks the reference for digits beforehand.
    return target.baseUrl + "/api/r.php?user=" + target.user + "&id=" + target.reference + "&key=" + target.key;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body)
{
    // libcurl can deliver one body in several pieces, hence the append, and it treats a return
    // value other than the size offered as a write error.
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One easy handle per thread, set up once like an HttpSession and reused for every request.
std::function<bool()> floorWorker(const Target& target)
{
    struct Handle {
        CURL* curl = curl_easy_init();
        curl_slist* headers = nullptr;
        std::string body;
        ~Handle()
        {
            curl_easy_cleanup(curl);
            curl_slist_free_all(headers);
        }
    };
    // std::function copies its target, so the copies share one Handle and the last one frees it.
    // The fixed address also matters: CURLOPT_WRITEDATA points at the body inside.
    auto handle = std::make_shared<Handle>();
    const std::string url = resultUrl(target);
    CURL* curl = handle->curl;
    handle->headers = curl_slist_append(nullptr, std::string(tarvo::ApiClient::kUserAgentLine).c_str());
    // Keeps libcurl from using signals for timeouts, which do not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle->headers);
    // libcurl copies the URL text, so the local string may end with this function, unlike the
    // header list above, which must live as long as the handle uses it.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &handle->body);
    if (!target.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, target.caFile.c_str());
    return [handle] {
        handle->body.clear();
        // Performing on the same handle again lets libcurl reuse its open connection. Success is a
        // completed transfer with a non-empty body, the same test for content as in clientWorkers.
        return curl_easy_perform(handle->curl) == CURLE_OK && !handle->body.empty();
    };
}

std::function<std::function<bool()>()> clientWorkers(const Target& target, tarvo::ConnectionSharing sharing)
{
    // One client is made per call of clientWorkers and captured by its workers, so the threads of
    // a measurement use the same one and the next measurement starts with a new one.
    auto client = std::make_shared<tarvo::ApiClient>(
        tarvo::AppSettings{target.baseUrl, target.user, target.key, target.caFile}, sharing);
    return [client, reference = target.reference] {
        return std::function<bool()>([client, reference] { return !client->result(reference).empty(); });
    };
}

bool makeCertificate(const std::filesystem::path& dir, std::string& cert, std::string& key)
{
    cert = (dir / "cert.pem").string();
    key = (dir / "key.pem").string();
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
        "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Submits one identifier and polls until the simulator has a final answer for it.
bool prepareReference(Target& target)
{
    const tarvo::ApiClient client(tarvo::AppSettings{target.baseUrl, target.user, target.key, target.caFile});
    target.reference = client.submit("356796486317319", "9").text;
    if (target.reference.empty() || target.reference.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Asks up to ten times, and the text CODE marks the answer as final. The measurements then use
    // this one reference, so their requests ask for the same finished answer.
    for (int i = 0; i < 10; ++i)
        if (client.result(target.reference).find("CODE") != std::string::npos)
            return true;
    return false;
}

void runScheme(const char* scheme, tarvo::sim::SimConfig config, const std::string& caFile, double seconds, int rounds)
{
    config.resubmitWindowSeconds = 0;
    tarvo::sim::Simulator sim(std::move(config));
    if (!sim.start()) {
        std::printf("%-6s simulator did not start\n", scheme);
        return;
    }
    Target target;
    target.baseUrl = sim.baseUrl();
    target.caFile = caFile;
    if (!prepareReference(target)) {
        std::printf("%-6s could not get a finished reference id from the simulator\n", scheme);
        return;
    }
    for (const int threads : {1, 8, 32}) {
        Measurement floor, shared, unshared;
        auto add = [rounds](Measurement& total, const Measurement& part) {
            // Each part adds its rate divided by the number of rounds, which makes the total a
            // mean: 900, 1000 and 1100 over three rounds give 1000. Failures are plain sums.
            total.perSecond += part.perSecond / rounds;
            total.failures += part.failures;
        };
        // 3 s in 3 rounds makes slices of 1 s, each with its own 200 ms warm-up on top.
        const double slice = seconds / rounds;
        for (int round = 0; round < rounds; ++round) {
            add(floor, measure(threads, slice, [&] { return floorWorker(target); }));
            add(shared, measure(threads, slice, clientWorkers(target, tarvo::ConnectionSharing::Shared)));
            add(unshared, measure(threads, slice, clientWorkers(target, tarvo::ConnectionSharing::Off)));
        }
        std::printf("%-6s %7d %12.0f %12.0f %6.1f%% %12.0f %6.1f%% %9ld\n", scheme, threads, floor.perSecond,
                    shared.perSecond, 100.0 * shared.perSecond / floor.perSecond, unshared.perSecond,
                    100.0 * unshared.perSecond / floor.perSecond, floor.failures + shared.failures + unshared.failures);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!(seconds > 0) || rounds < 1) {
        std::fprintf(stderr, "usage: bench-http [seconds per measurement] [rounds]\n");
        return 2;
    }
    // Done before there are threads, as libcurl's global setup should not race with other use of
    // the library.
    tarvo::ensureCurlGlobalInit();

    std::printf("result requests per second (%.1f s each in %d rounds, %u hardware threads, server in this process)\n",
                seconds, rounds, std::thread::hardware_concurrency());
    std::printf("%-6s %7s %12s %12s %7s %12s %7s %9s\n", "scheme", "threads", "floor", "shared", "/floor", "unshared",
                "/floor", "failures");

    runScheme("http", tarvo::sim::SimConfig::builtInDefault(), "", seconds, rounds);

    std::mt19937_64 random(std::random_device{}());
    const auto dir = std::filesystem::temp_directory_path() / ("bench-http-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    std::string cert;
    std::string key;
    if (makeCertificate(dir, cert, key)) {
        tarvo::sim::SimConfig config = tarvo::sim::SimConfig::builtInDefault();
        config.tlsCertFile = cert;
        config.tlsKeyFile = key;
        // The certificate is self-signed, so the one the server presents is also the CA file the
        // clients check it against.
        runScheme("https", std::move(config), cert, seconds, rounds);
    } else {
        std::printf("https  skipped: openssl could not make a certificate\n");
    }
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be deleted does not
    // turn a finished run into a failure.
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
