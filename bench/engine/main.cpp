// bench-engine [throughput|memory|history|all] [records]
// bench-engine engine-only [records] [threads] | floor-only [seconds] [threads]
//
// throughput: 10,000 records through BatchRunner + QueryJob against tarvo-sim (no latency,
//   poll interval 0) at 20 and 64 threads. (a) a service without result fields: requests per
//   second beside a bare libcurl loop at the same concurrency over the same endpoints (submit,
//   then result polls until finished); (b) a
//   service with three fields: records per second beside threads / (15 ms + round trips).
// memory: resident memory growth of a table with 100,000 records of 12 result columns.
// history: save and load of 100,000 rows x 12 result columns, and the TableLock hold time
//   of a batch-time backup while workers write.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "core/history_store.h"
#include "core/table_layout.h"
#include "engine/batch_runner.h"
#include "engine/query_task.h"
#include "sim/simulator.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

constexpr const char* kBenchConfig = R"({
  "pending_polls": 1,
  "reference_text_every": 0,
  "accounts": [ { "user": "bench", "key": "bench-key", "credit": 100000000 } ],
  "services": [
    { "id": "B0", "name": "No fields", "price": 0, "time": "一", "fields": [] },
    { "id": "B3", "name": "Three fields", "price": 0, "time": "一", "fields": ["型号", "颜色", "保修状态"] } ]
})";

class WaitObserver : public BatchObserver {
public:
    void started() override {}
    void stopped() override {}
    void finished(bool) override { end(); }
    void poolFailed(const std::string& message) override {
        std::fprintf(stderr, "pool failed: %s\n", message.c_str());
        end();
    }
    void countersChanged(int, int) override {}
    void cursorFollow(int) override {}
    void backupDue() override {}
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return over_; });
    }

private:
    void end() {
        std::lock_guard guard(mutex_);
        over_ = true;
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    bool over_ = false;
};

struct BatchFigures {
    double seconds = 0;
    int requests = 0;
    int records = 0;
    int done = 0;
};

BatchFigures runEngine(sim::Simulator& simulator, const ApiClient& api, const std::string& serviceId,
                       const std::string& info, int records, int threads, BatchRunner::Job bareJob = {}) {
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    rebuildForService(table, info);
    for (int i = 0; i < records; ++i) appendRecord(table, std::to_string(350000000000000LL + i));
    WaitObserver observer;
    BatchRunner runner(table, lock, progress, observer,
                       bareJob ? bareJob : makeQueryTask(table, lock, progress, api, nullptr));
    BatchSettings settings;
    settings.resultFieldNames = resultFieldNames(info);
    settings.pollLimit = 10;
    settings.pollIntervalSeconds = 0;
    settings.threadCount = threads;
    settings.serviceId = serviceId;
    simulator.resetCounters();
    const auto start = Clock::now();
    runner.start(records, settings);
    observer.wait();
    BatchFigures figures;
    figures.seconds = secondsSince(start);
    figures.requests = simulator.totalRequests();
    figures.records = records;
    figures.done = progress.done();
    runner.stop();
    return figures;
}

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool reportsFinished(const std::string& answer) {
    return answer.find("\"STATUS\":2") != std::string::npos || answer.find("\"STATUS\":\"2\"") != std::string::npos;
}

// Runs `loop` on `threads` threads for `seconds`; each loop returns the requests it made once
// `go` turns false. Requests per second over all threads.
template <class Loop>
double requestsPerSecond(int threads, double seconds, Loop loop) {
    std::atomic<long> total{0};
    std::atomic<bool> go{true};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([&] { total += loop(go); });
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    go = false;
    for (auto& t : pool) t.join();
    return total.load() / secondsSince(start);
}

// Bare keep-alive GETs with one reused easy handle per thread, in the engine's own mix: a
// submit, then result polls of the returned reference until STATUS 2.
double bareCurlFloor(const std::string& baseUrl, const std::string& serviceId, int threads, double seconds) {
    std::atomic<long long> nextImei{360000000000000LL};
    return requestsPerSecond(threads, seconds, [&](const std::atomic<bool>& go) {
        CURL* curl = curl_easy_init();
        std::string body;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
        auto get = [&](const std::string& url) {
            body.clear();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            return curl_easy_perform(curl) == CURLE_OK;
        };
        long n = 0;
        while (go.load()) {
            const std::string imei = std::to_string(nextImei++);
            if (!get(baseUrl + "/api/p.php?user=bench&key=bench-key&imei=" + imei + "&id=" + serviceId)) continue;
            ++n;
            const auto at = body.find("REFERENCEID\":");
            if (at == std::string::npos) continue;
            std::string reference;
            for (std::size_t i = at + 13; i < body.size() && reference.size() < 20; ++i) {
                if (body[i] >= '0' && body[i] <= '9') reference += body[i];
                else if (!reference.empty()) break;
            }
            for (int poll = 0; poll < 10 && go.load(); ++poll) {
                if (!get(baseUrl + "/api/r.php?user=bench&id=" + reference + "&key=bench-key")) break;
                ++n;
                if (reportsFinished(body)) break;
            }
        }
        curl_easy_cleanup(curl);
        return n;
    });
}

// One record's requests through ApiClient without the query job around them: a submit, then
// result polls until the service reports it finished (or `go` turns false). Returns the
// number of requests.
long bareMix(const ApiClient& api, const std::string& imei, const std::atomic<bool>* go = nullptr) {
    const std::string reference = api.submit(imei, "B0").text;
    long n = 1;
    for (int poll = 0; poll < 10 && !reference.empty() && (!go || go->load()); ++poll) {
        ++n;
        if (reportsFinished(api.result(reference))) break;
    }
    return n;
}

// The same mix through ApiClient (a fresh HttpSession per request, shared connections) without
// the engine around it: tells the HTTP layer's share of the gap from the engine's own.
double apiClientMix(const ApiClient& api, int threads, double seconds) {
    std::atomic<long long> nextImei{370000000000000LL};
    return requestsPerSecond(threads, seconds, [&](const std::atomic<bool>& go) {
        long n = 0;
        while (go.load()) n += bareMix(api, std::to_string(nextImei++), &go);
        return n;
    });
}

// The simulator with the benchmark's account and services, on a free loopback port.
std::unique_ptr<sim::Simulator> startSimulator() {
    auto config = sim::SimConfig::fromJsonText(kBenchConfig);
    auto simulator = std::make_unique<sim::Simulator>(*config);
    if (simulator->start()) return simulator;
    std::fprintf(stderr, "cannot start the simulator\n");
    return nullptr;
}

void throughput(int records) {
    const auto started = startSimulator();
    if (!started) return;
    sim::Simulator& simulator = *started;
    const ApiClient api(AppSettings{simulator.baseUrl(), "bench", "bench-key", ""});

    // Rounds alternate floor and engine so that load from elsewhere on the machine hits both;
    // each figure is the median of its rounds.
    constexpr int kRounds = 5;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%-8s %-7s %10s %10s %10s %8s %10s\n", "service", "threads", "records/s", "requests/s", "floor/s",
                "ratio", "bound/s");
    for (int threads : {20, 64}) {
        std::vector<double> floors, apiMix, runnerMix, rpsA, recA, rpsB, recB, boundB;
        int doneA = 0, doneB = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double floor = bareCurlFloor(simulator.baseUrl(), "B0", threads, 2.0);
            floors.push_back(floor);
            apiMix.push_back(apiClientMix(api, threads, 2.0));
            // The runner and pool around the bare request mix, without the query job's table work.
            std::atomic<long long> imei{380000000000000LL};
            const BatchFigures bare = runEngine(simulator, api, "B0", "", records, threads,
                                                [&](int, const BatchContext&) { bareMix(api, std::to_string(imei++)); });
            runnerMix.push_back(bare.requests / bare.seconds);
            const BatchFigures a = runEngine(simulator, api, "B0", "", records, threads);
            rpsA.push_back(a.requests / a.seconds);
            recA.push_back(a.records / a.seconds);
            doneA = a.done;
            const BatchFigures b = runEngine(simulator, api, "B3", "型号\r\n颜色\r\n保修状态", records, threads);
            // Each record makes b.requests / b.records round trips; at this concurrency one round
            // trip takes threads / floor seconds when the server is the bottleneck.
            const double roundTrips = static_cast<double>(b.requests) / b.records;
            boundB.push_back(threads / (0.015 + roundTrips * threads / floor));
            recB.push_back(b.records / b.seconds);
            rpsB.push_back(b.requests / b.seconds);
            doneB = b.done;
        }
        const double floor = median(floors);
        std::printf("%-8s %-7d %10s %10.0f %10.0f %7.0f%%  (ApiClient alone, same mix)\n", "api", threads, "-",
                    median(apiMix), floor, 100.0 * median(apiMix) / floor);
        std::printf("%-8s %-7d %10s %10.0f %10.0f %7.0f%%  (runner and pool around the same mix)\n", "runner",
                    threads, "-", median(runnerMix), floor, 100.0 * median(runnerMix) / floor);
        std::printf("%-8s %-7d %10.0f %10.0f %10.0f %7.0f%% %10s  (done %d/%d)\n", "B0", threads, median(recA),
                    median(rpsA), floor, 100.0 * median(rpsA) / floor, "-", doneA, records);
        std::printf("%-8s %-7d %10.0f %10.0f %10.0f %8s %10.0f  (%.0f%% of bound, done %d/%d)\n", "B3", threads,
                    median(recB), median(rpsB), floor, "-", median(boundB), 100.0 * median(recB) / median(boundB),
                    doneB, records);
    }
}

// The engine alone on the service without fields, for a profiler: `engine-only records threads`.
void engineOnly(int records, int threads, bool bare) {
    const auto started = startSimulator();
    if (!started) return;
    sim::Simulator& simulator = *started;
    const ApiClient api(AppSettings{simulator.baseUrl(), "bench", "bench-key", ""});
    BatchRunner::Job job;
    std::atomic<long long> imei{380000000000000LL};
    if (bare) job = [&](int, const BatchContext&) { bareMix(api, std::to_string(imei++)); };
    const BatchFigures a = runEngine(simulator, api, "B0", "", records, threads, job);
    std::printf("%s %d threads: %.0f requests/s, %.0f records/s", bare ? "runner" : "B0", threads,
                a.requests / a.seconds, a.records / a.seconds);
    if (bare) std::printf("\n");
    else std::printf(" (done %d/%d)\n", a.done, records);
}

// The bare libcurl floor alone, for a profiler: `floor-only seconds threads`.
void floorOnly(double seconds, int threads) {
    const auto started = startSimulator();
    if (!started) return;
    sim::Simulator& simulator = *started;
    std::printf("floor %d threads: %.0f requests/s\n", threads, bareCurlFloor(simulator.baseUrl(), "B0", threads, seconds));
}

void fillTable(ResultTable& table, int records) {
    rebuildForService(table, "f1\r\nf2\r\nf3\r\nf4\r\nf5\r\nf6\r\nf7\r\nf8\r\nf9\r\nf10\r\nf11\r\nf12");
    for (int i = 0; i < records; ++i) {
        const int row = appendRecord(table, std::to_string(350000000000000LL + i));
        table.setCellText(row, 3, std::to_string(41872305 + i));
        table.setCellText(row, 4, "完成");
        for (int c = 5; c < 17; ++c) table.setCellText(row, c, "iPhone 12 Pro Max 256GB");
        table.setTextColour(row, 6, kRed);
    }
}

void memory(int records) {
    const long before = residentKb();
    ResultTable table;
    fillTable(table, records);
    const long after = residentKb();
    std::printf("table of %d records x 12 result columns: resident growth %.1f MB\n", records,
                (after - before) / 1024.0);
}

void history(int records) {
    const auto folder = std::filesystem::temp_directory_path() / "tarvo-bench-history";
    std::filesystem::remove_all(folder);
    ResultTable table;
    TableLock lock;
    fillTable(table, records);
    HistoryStore store(folder / "B.egd");
    auto start = Clock::now();
    store.save(table);
    std::printf("save %d rows: %.3f s\n", records, secondsSince(start));
    ResultTable loaded;
    start = Clock::now();
    HistoryStore(folder / "B.egd").load(loaded);
    std::printf("load %d rows: %.3f s (rows %d)\n", records, secondsSince(start), loaded.rowCount() - 1);

    // A batch-time backup while 64 writers change rows.
    std::atomic<bool> go{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < 64; ++t) {
        writers.emplace_back([&, t] {
            int row = 1 + t;
            while (go.load()) {
                {
                    std::lock_guard guard(lock);
                    table.setCellText(row, 4, "查询中");
                    table.setCellText(row, 5, "value " + std::to_string(row));
                }
                row = 1 + (row + 64) % records;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    double worst = 0;
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double held = 0;
        start = Clock::now();
        store.saveChanges(table, lock, &held);
        std::printf("batch backup %d: lock held %.2f ms, whole save %.3f s\n", i + 1, held, secondsSince(start));
        worst = std::max(worst, held);
    }
    go = false;
    for (auto& w : writers) w.join();
    std::printf("worst lock hold during batch backups: %.2f ms\n", worst);
    std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "all";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (what == "throughput" || what == "all") throughput(argc > 2 ? std::atoi(argv[2]) : 10000);
    if (what == "engine-only" || what == "runner-only") {
        engineOnly(argc > 2 ? std::atoi(argv[2]) : 10000, argc > 3 ? std::atoi(argv[3]) : 64, what == "runner-only");
    }
    if (what == "floor-only") floorOnly(argc > 2 ? std::atof(argv[2]) : 3.0, argc > 3 ? std::atoi(argv[3]) : 64);
    if (what == "memory" || what == "all") memory(argc > 2 ? std::atoi(argv[2]) : 100000);
    if (what == "history" || what == "all") history(argc > 2 ? std::atoi(argv[2]) : 100000);
    return 0;
}
