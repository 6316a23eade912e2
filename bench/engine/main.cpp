// bench-engine [throughput|memory|history|all] [records]
//
// throughput: 10,000 records through BatchRunner + QueryJob against tarvo-sim (no latency,
//   poll interval 0) at 20 and 64 threads. (a) a service without result fields: requests per
//   second beside a bare libcurl loop at the same concurrency on the same endpoint; (b) a
//   service with three fields: records per second beside threads / (15 ms + round trips).
// memory: resident memory growth of a table with 100,000 records of 12 result columns.
// history: save and load of 100,000 rows x 12 result columns, and the TableLock hold time
//   of a batch-time backup while workers write.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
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
                       const std::string& info, int records, int threads) {
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    rebuildForService(table, info);
    for (int i = 0; i < records; ++i) appendRecord(table, std::to_string(350000000000000LL + i));
    WaitObserver observer;
    BatchRunner* runnerRef = nullptr;
    BatchRunner runner(table, lock, progress, observer, makeQueryTask(table, lock, progress, api, runnerRef, nullptr));
    runnerRef = &runner;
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

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Requests per second of plain keep-alive GETs, one reused easy handle per thread.
double bareCurlFloor(const std::string& url, int threads, double seconds) {
    std::atomic<long> total{0};
    std::atomic<bool> go{true};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            long n = 0;
            while (go.load()) {
                if (curl_easy_perform(curl) == CURLE_OK) ++n;
            }
            curl_easy_cleanup(curl);
            total += n;
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    go = false;
    for (auto& t : pool) t.join();
    return total.load() / secondsSince(start);
}

void throughput(int records) {
    auto config = sim::SimConfig::fromJsonText(kBenchConfig);
    sim::Simulator simulator(*config);
    if (!simulator.start()) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return;
    }
    const ApiClient api(AppSettings{simulator.baseUrl(), "bench", "bench-key", ""});
    const std::string reference = api.submit("359999999999999", "B0");
    const std::string resultUrl = simulator.baseUrl() + "/api/r.php?user=bench&id=" + reference + "&key=bench-key";

    std::printf("%-8s %-7s %10s %10s %10s %8s %10s\n", "service", "threads", "records/s", "requests/s", "floor/s",
                "ratio", "bound/s");
    for (int threads : {20, 64}) {
        const double floor = bareCurlFloor(resultUrl, threads, 3.0);
        const BatchFigures a = runEngine(simulator, api, "B0", "", records, threads);
        const double rpsA = a.requests / a.seconds;
        std::printf("%-8s %-7d %10.0f %10.0f %10.0f %7.0f%% %10s  (done %d/%d)\n", "B0", threads, a.records / a.seconds,
                    rpsA, floor, 100.0 * rpsA / floor, "-", a.done, a.records);

        const BatchFigures b = runEngine(simulator, api, "B3", "型号\r\n颜色\r\n保修状态", records, threads);
        // Each record: one submit and pending_polls + 1 result requests; their round trip at this
        // concurrency is threads / floor seconds when the server is the bottleneck.
        const double roundTrips = static_cast<double>(b.requests) / b.records;
        const double roundTripSeconds = threads / floor;
        const double bound = threads / (0.015 + roundTrips * roundTripSeconds);
        const double rateB = b.records / b.seconds;
        std::printf("%-8s %-7d %10.0f %10.0f %10.0f %8s %10.0f  (%.0f%% of bound, done %d/%d)\n", "B3", threads, rateB,
                    b.requests / b.seconds, floor, "-", bound, 100.0 * rateB / bound, b.done, b.records);
    }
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
    if (what == "memory" || what == "all") memory(argc > 2 ? std::atoi(argv[2]) : 100000);
    if (what == "history" || what == "all") history(argc > 2 ? std::atoi(argv[2]) : 100000);
    return 0;
}
