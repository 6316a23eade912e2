// bench-engine [throughput|memory|history|all] [records]
// bench-engine light [records] [rounds]
// bench-engine engine-only [records] [threads] | floor-only [seconds] [threads]
// bench-engine light-engine-only|light-runner-only|light-history-only [records] [threads]
// bench-engine light-floor-only [seconds] [threads] [easy|multi|fresh|api]
// bench-engine light-cli [records] [threads] [rounds] | journal [records] [threads]
//
// throughput: 10,000 records through BatchRunner + QueryJob against tarvo-sim (no latency,
//   poll interval 0) at 20 and 64 threads. (a) a service without result fields: requests per
//   second beside a bare libcurl loop at the same concurrency over the same endpoints (submit,
//   then result polls until finished); (b) a
//   service with three fields: records per second beside threads / (15 ms + round trips).
// light: the same against nginx answering fixed JSON on loopback (light_server.h), which
//   answers in microseconds and shows what the client itself costs: engine requests per second
//   and CPU time per request beside the better of two bare libcurl loops (one keep-alive easy
//   handle per thread; one multi handle), and the three-field record rate against its bound;
//   also the engine with a history file (marks, references, results written through every
//   second, the save after the batch).
// memory: resident memory growth of a table with 100,000 records of 12 result columns.
// history: save and load of 100,000 rows x 12 result columns, and the TableLock hold time
//   of a batch-time backup while workers write.
// write-through [records] [threads]: a batch of 20,000 three-field records against tarvo-sim
//   (20 threads) without a history file, with the journal alone (marks and references committed
//   per record, one save at the end), and with the journal plus the write-through saves every
//   second: the cost of keeping every result in the file within a second.
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../cpu_time.h"
#include "api/api_client.h"
#include "core/history_file.h"
#include "core/history_store.h"
#include "core/table_layout.h"
#include "engine/batch_runner.h"
#include "engine/history_flusher.h"
#include "engine/query_task.h"
#include "curl_floor.h"
#include "light_server.h"
#include "sim/php_json.h"
#include "sim/result_code.h"
#include "sim/simulator.h"

using namespace tarvo;
using tarvo::bench::reportsFinished;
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
    double cpuSeconds = 0;  // user + system of the process from start to the end report
    long requests = 0;
    int records = 0;
    int done = 0;
};

// Counts the requests a server has answered so far.
using RequestCounter = std::function<long()>;

// With `history`, the batch runs as the window and tarvo-cli run it: the table is saved to a
// new history file before the start (so that the jobs' marks and references have rows to go
// to), the jobs journal into it, the results are written through every second, and the time
// includes the last write-through and the save after the end.
BatchFigures runEngine(const RequestCounter& requestsSoFar, const ApiClient& api, const std::string& serviceId,
                       const std::string& info, int records, int threads, BatchRunner::Job bareJob = {},
                       bool history = false) {
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    rebuildForService(table, info);
    for (int i = 0; i < records; ++i) appendRecord(table, std::to_string(350000000000000LL + i));
    const auto folder = std::filesystem::temp_directory_path() / ("tarvo-bench-engine-" + std::to_string(::getpid()));
    std::unique_ptr<HistoryFile> file;
    if (history) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = std::make_unique<HistoryFile>(folder / (serviceId + ".egd"));
        if (!file->save(table, lock)) std::fprintf(stderr, "history: %s\n", file->failure().c_str());
    }
    HistoryFlusher flusher(table, lock);
    WaitObserver observer;
    BatchRunner runner(table, lock, progress, observer,
                       bareJob ? bareJob : makeQueryTask(table, lock, progress, api, file.get()));
    BatchSettings settings;
    settings.resultFieldNames = resultFieldNames(info);
    settings.pollLimit = 10;
    settings.pollIntervalSeconds = 0;
    settings.threadCount = threads;
    settings.serviceId = serviceId;
    const long requestsBefore = requestsSoFar();
    const bench::CpuTime cpuStart = bench::processCpuTime();
    const auto start = Clock::now();
    if (file) flusher.start(*file);
    runner.start(records, settings);
    observer.wait();
    if (file) flusher.stop();
    if (file && !file->save(table, lock)) std::fprintf(stderr, "history: %s\n", file->failure().c_str());
    BatchFigures figures;
    figures.seconds = secondsSince(start);
    figures.cpuSeconds = (bench::processCpuTime() - cpuStart).total();
    figures.requests = requestsSoFar() - requestsBefore;
    figures.records = records;
    figures.done = progress.done();
    runner.stop();
    file.reset();
    if (history) std::filesystem::remove_all(folder);
    return figures;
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
// the engine around it, on `threads` threads for `seconds`: tells the HTTP layer's share of the
// gap from the engine's own.
bench::LoopFigures apiClientMix(const ApiClient& api, int threads, double seconds) {
    std::atomic<long long> nextImei{370000000000000LL};
    std::atomic<long> total{0};
    std::atomic<bool> go{true};
    const bench::CpuTime cpuStart = bench::processCpuTime();
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            long n = 0;
            while (go.load()) n += bareMix(api, std::to_string(nextImei++), &go);
            total += n;
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    go = false;
    for (auto& t : pool) t.join();
    bench::LoopFigures figures;
    figures.seconds = secondsSince(start);
    figures.cpuSeconds = (bench::processCpuTime() - cpuStart).total();
    figures.requests = total.load();
    return figures;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The simulator with the benchmark's account and services, on a free loopback port.
std::unique_ptr<sim::Simulator> startSimulator() {
    auto config = sim::SimConfig::fromJsonText(kBenchConfig);
    auto simulator = std::make_unique<sim::Simulator>(*config);
    if (simulator->start()) return simulator;
    std::fprintf(stderr, "cannot start the simulator\n");
    return nullptr;
}

RequestCounter simulatorCounter(sim::Simulator& simulator) {
    return [&simulator] { return static_cast<long>(simulator.totalRequests()); };
}

constexpr const char* kThreeFields = "型号\r\n颜色\r\n保修状态";

// Threads / (15 ms of field pauses + the record's round trips at the floor's pace): the record
// rate the three-field service allows when the client adds nothing of its own.
double pauseBound(int threads, const BatchFigures& b, double floor) {
    const double roundTrips = static_cast<double>(b.requests) / b.records;
    return threads / (0.015 + roundTrips * threads / floor);
}

void throughput(int records) {
    const auto started = startSimulator();
    if (!started) return;
    sim::Simulator& simulator = *started;
    const RequestCounter counter = simulatorCounter(simulator);
    const ApiClient api(AppSettings{simulator.baseUrl(), "bench", "bench-key", ""});

    // Rounds alternate floor and engine so that load from elsewhere on the machine hits both;
    // each figure is the median of its rounds.
    constexpr int kRounds = 5;
    std::printf("%-8s %-7s %10s %10s %10s %8s %10s\n", "service", "threads", "records/s", "requests/s", "floor/s",
                "ratio", "bound/s");
    for (int threads : {20, 64}) {
        std::vector<double> floors, apiMix, runnerMix, rpsA, recA, rpsB, recB, boundB;
        int doneA = 0, doneB = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double floor = bench::easyHandlePerThread(simulator.baseUrl(), "B0", threads, 2.0).requestsPerSecond();
            floors.push_back(floor);
            apiMix.push_back(apiClientMix(api, threads, 2.0).requestsPerSecond());
            // The runner and pool around the bare request mix, without the query job's table work.
            std::atomic<long long> imei{380000000000000LL};
            const BatchFigures bare = runEngine(counter, api, "B0", "", records, threads,
                                                [&](int, const BatchContext&) { bareMix(api, std::to_string(imei++)); });
            runnerMix.push_back(bare.requests / bare.seconds);
            const BatchFigures a = runEngine(counter, api, "B0", "", records, threads);
            rpsA.push_back(a.requests / a.seconds);
            recA.push_back(a.records / a.seconds);
            doneA = a.done;
            const BatchFigures b = runEngine(counter, api, "B3", kThreeFields, records, threads);
            // At this concurrency one round trip takes threads / floor seconds when the server
            // is the bottleneck.
            boundB.push_back(pauseBound(threads, b, floor));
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

// nginx answering the two services with fixed texts in the simulator's own answer shape: a
// result with STATUS 2 at the first poll, the CODE of a no-field service (the simulator's
// fallback fields, one 结果 column) and of the three-field service.
std::unique_ptr<bench::LightServer> startLightServer(const std::vector<std::pair<std::string, std::string>>& pages = {}) {
    auto answer = [](const std::vector<std::string>& fields) {
        nlohmann::ordered_json item;
        item["IMEI"] = "350000000000000";
        item["STATUS"] = "2";
        item["CODE"] = sim::generatedResultCode("350000000000000", fields, 7);
        nlohmann::ordered_json root;
        root["SUCCESS"] = nlohmann::ordered_json::array({item});
        return sim::phpJsonEncode(root);
    };
    return bench::LightServer::start({{"B0", "41872305", answer({})},
                                      {"B3", "41872306", answer({"型号", "颜色", "保修状态"})}},
                                     pages);
}

std::string loadText() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void printLoop(const char* name, int threads, const std::vector<double>& rps, const std::vector<double>& cpu,
               double floor) {
    std::printf("  %-34s %3d %10.0f %9.1f %7.0f%%\n", name, threads, median(rps), median(cpu),
                100.0 * median(rps) / floor);
}

// Engine against the light server beside the libcurl floor. CPU figures are of this process
// only (nginx runs in its own).
void lightThroughput(int records, int rounds) {
    const auto server = startLightServer();
    if (!server) return;
    bench::LightServer& light = *server;
    const RequestCounter counter = [&light] { return light.requestCount(); };
    const ApiClient api(AppSettings{light.baseUrl(), "bench", "bench-key", ""});
    const int records3 = std::max(1, records / 5);
    std::printf("light server %s; %d records (three-field service: %d), %d rounds, medians; load %s\n",
                light.baseUrl().c_str(), records, records3, rounds, loadText().c_str());
    std::printf("  %-34s %3s %10s %9s %8s\n", "", "thr", "requests/s", "CPU us/rq", "of floor");
    for (int threads : {20, 64}) {
        std::vector<double> easy, easyCpu, multi, multiCpu, fresh, freshCpu, freshAgent, freshAgentCpu, mix, mixCpu,
            rpsA, cpuA, rpsH, cpuH, recB, boundB;
        int doneA = 0, doneB = 0, doneH = 0;
        for (int round = 0; round < rounds; ++round) {
            const bench::LoopFigures e = bench::easyHandlePerThread(light.baseUrl(), "B0", threads, 2.0);
            easy.push_back(e.requestsPerSecond());
            easyCpu.push_back(e.cpuMicrosPerRequest());
            const BatchFigures a = runEngine(counter, api, "B0", "", records, threads);
            rpsA.push_back(a.requests / a.seconds);
            cpuA.push_back(1e6 * a.cpuSeconds / a.requests);
            doneA = a.done;
            const bench::LoopFigures m = bench::multiHandle(light.baseUrl(), "B0", threads, 2.0);
            multi.push_back(m.requestsPerSecond());
            multiCpu.push_back(m.cpuMicrosPerRequest());
            const bench::LoopFigures f = bench::easyHandlePerThread(light.baseUrl(), "B0", threads, 2.0, true);
            fresh.push_back(f.requestsPerSecond());
            freshCpu.push_back(f.cpuMicrosPerRequest());
            const bench::LoopFigures u = bench::easyHandlePerThread(light.baseUrl(), "B0", threads, 2.0, true,
                                                                    std::string(ApiClient::kUserAgentLine));
            freshAgent.push_back(u.requestsPerSecond());
            freshAgentCpu.push_back(u.cpuMicrosPerRequest());
            const bench::LoopFigures x = apiClientMix(api, threads, 2.0);
            mix.push_back(x.requestsPerSecond());
            mixCpu.push_back(x.cpuMicrosPerRequest());
            const BatchFigures h = runEngine(counter, api, "B0", "", records, threads, {}, true);
            rpsH.push_back(h.requests / h.seconds);
            cpuH.push_back(1e6 * h.cpuSeconds / h.requests);
            doneH = h.done;
            const BatchFigures b = runEngine(counter, api, "B3", kThreeFields, records3, threads);
            recB.push_back(b.records / b.seconds);
            boundB.push_back(pauseBound(threads, b, std::max(e.requestsPerSecond(), m.requestsPerSecond())));
            doneB = b.done;
        }
        const double floor = std::max(median(easy), median(multi));
        printLoop("floor: easy handle per thread", threads, easy, easyCpu, floor);
        printLoop("floor: one multi handle", threads, multi, multiCpu, floor);
        printLoop("easy per thread, fresh submit conn", threads, fresh, freshCpu, floor);
        printLoop("  the same, with the user agent line", threads, freshAgent, freshAgentCpu, floor);
        printLoop("ApiClient alone, same mix", threads, mix, mixCpu, floor);
        printLoop("engine, no result fields", threads, rpsA, cpuA, floor);
        printLoop("engine, history on (write-through)", threads, rpsH, cpuH, floor);
        // Submissions open a connection of their own (a reused one may be dead, and libcurl
        // would resend silently): the fresh-submit loop is what the engine could reach.
        std::printf("  engine %d threads: %.2f of the floor, %.2f of the fresh-submit loop (done %d/%d); CPU per "
                    "request %.2f of ApiClient alone\n",
                    threads, median(rpsA) / floor, median(rpsA) / median(fresh), doneA, records,
                    median(cpuA) / median(mixCpu));
        std::printf("  engine with history %d threads: %.2f of the fresh-submit loop (done %d/%d)\n", threads,
                    median(rpsH) / median(fresh), doneH, records);
        // The client must send its user agent line, which libcurl formats character by
        // character on every request: the loop that sends it too, for comparison.
        std::printf("  against the fresh-submit loop with the user agent line: engine %.2f, with history %.2f, "
                    "ApiClient alone %.2f\n",
                    median(rpsA) / median(freshAgent), median(rpsH) / median(freshAgent),
                    median(mix) / median(freshAgent));
        std::printf("  three fields %d threads: %.0f records/s, bound %.0f/s, %.3f of the bound (done %d/%d)\n",
                    threads, median(recB), median(boundB), median(recB) / median(boundB), doneB, records3);
    }
    std::printf("load at the end %s\n", loadText().c_str());
}

// `light-cli records threads rounds`: the same no-field batch through tarvo-cli run (a process of
// its own, started as an operator would, found beside this program or in $TARVO_CLI) against
// the light server, without history (--no-history) and with it (a new --home each run), beside
// the fresh-submit loop; rounds alternate. Requests per second count the batch's submit and
// poll per record over the process's whole time, start-up and the service list included.
void lightCli(int records, int threads, int rounds) {
    std::string serviceList;
    if (const auto simulator = startSimulator()) {
        serviceList = ApiClient(AppSettings{simulator->baseUrl(), "bench", "bench-key", ""}).serviceList().text;
    }
    const auto server = startLightServer({{"/api/service.php", serviceList}});
    if (!server || serviceList.empty()) return;
    std::string cli = std::getenv("TARVO_CLI") ? std::getenv("TARVO_CLI") : "";
    if (cli.empty()) {
        cli = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../app/tarvo-cli").lexically_normal();
    }
    const auto folder = std::filesystem::temp_directory_path() / ("tarvo-bench-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream input(folder / "imeis.txt");
        for (int i = 0; i < records; ++i) input << 350000000000000LL + i << "\n";
    }
    auto run = [&](bool history) {
        std::filesystem::remove_all(folder / "home");
        const std::string command = "TARVO_KEY=bench-key '" + cli + "' --url " + server->baseUrl() +
                                    " --user bench run --service B0 --input '" + (folder / "imeis.txt").string() +
                                    "' --threads " + std::to_string(threads) + " --interval 0 --quiet --home '" +
                                    (folder / "home").string() + "'" + (history ? "" : " --no-history") +
                                    " >/dev/null 2>" + (folder / "stderr.txt").string();
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double seconds = secondsSince(start);
        if (status != 0) std::fprintf(stderr, "tarvo-cli ended with %d (see %s)\n", status, (folder / "stderr.txt").c_str());
        return 2.0 * records / seconds;
    };
    std::vector<double> fresh, plain, withHistory;
    for (int round = 0; round < rounds; ++round) {
        fresh.push_back(bench::easyHandlePerThread(server->baseUrl(), "B0", threads, 2.0, true).requestsPerSecond());
        plain.push_back(run(false));
        withHistory.push_back(run(true));
    }
    std::printf("tarvo-cli run, %d records, %d threads, %d rounds, medians: fresh-submit loop %.0f requests/s; "
                "--no-history %.0f/s = %.2f of it; with history %.0f/s = %.2f of it\n",
                records, threads, rounds, median(fresh), median(plain), median(plain) / median(fresh),
                median(withHistory), median(withHistory) / median(fresh));
    std::filesystem::remove_all(folder);
}

// `journal records threads`: the history journal alone, without requests: each of `threads`
// threads marks its share of the records "may be charged" and then journals a reference number,
// as the jobs do around a submission. CPU per entry and entries per second.
void journalOnly(int records, int threads) {
    const auto folder = std::filesystem::temp_directory_path() / ("tarvo-bench-journal-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ResultTable table;
    TableLock lock;
    rebuildForService(table, "");
    for (int i = 0; i < records; ++i) appendRecord(table, std::to_string(350000000000000LL + i));
    HistoryFile file(folder / "B0.egd");
    if (!file.save(table, lock)) std::fprintf(stderr, "history: %s\n", file.failure().c_str());
    std::atomic<int> next{1};
    std::atomic<int> failed{0};
    const bench::CpuTime cpuStart = bench::processCpuTime();
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int row = next++; row <= records; row = next++) {
                const std::string identifier = std::to_string(350000000000000LL + row - 1);
                if (!file.journal(row, identifier, "提交未获确认", "")) ++failed;
                file.recordReferenceSoon(row, identifier, std::to_string(41000000 + row)).reset();
            }
        });
    }
    for (auto& t : pool) t.join();
    const double seconds = secondsSince(start);
    const double cpu = (bench::processCpuTime() - cpuStart).total();
    std::printf("journal %d threads: %d records (2 entries each) in %.2f s, %.0f entries/s, %.1f us CPU per entry%s\n",
                threads, records, seconds, 2 * records / seconds, 1e6 * cpu / (2.0 * records),
                failed ? " (some failed)" : "");
    std::filesystem::remove_all(folder);
}

// The engine alone on the service without fields, for a profiler: `engine-only records threads`.
void engineOnly(int records, int threads, bool bare, bool lightServer, bool history) {
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<bench::LightServer> light;
    RequestCounter counter;
    std::string baseUrl;
    if (lightServer) {
        if (!(light = startLightServer())) return;
        counter = [&light] { return light->requestCount(); };
        baseUrl = light->baseUrl();
    } else {
        if (!(simulator = startSimulator())) return;
        counter = simulatorCounter(*simulator);
        baseUrl = simulator->baseUrl();
    }
    const ApiClient api(AppSettings{baseUrl, "bench", "bench-key", ""});
    BatchRunner::Job job;
    std::atomic<long long> imei{380000000000000LL};
    if (bare) job = [&](int, const BatchContext&) { bareMix(api, std::to_string(imei++)); };
    const BatchFigures a = runEngine(counter, api, "B0", "", records, threads, job, history);
    std::printf("%s %d threads: %.0f requests/s, %.0f records/s, %.1f us CPU per request", bare ? "runner" : "B0",
                threads, a.requests / a.seconds, a.records / a.seconds, 1e6 * a.cpuSeconds / a.requests);
    if (bare) std::printf("\n");
    else std::printf(" (done %d/%d)\n", a.done, records);
}

// The bare libcurl floor alone, for a profiler: `floor-only seconds threads`.
void floorOnly(double seconds, int threads) {
    const auto started = startSimulator();
    if (!started) return;
    sim::Simulator& simulator = *started;
    std::printf("floor %d threads: %.0f requests/s\n", threads,
                bench::easyHandlePerThread(simulator.baseUrl(), "B0", threads, seconds).requestsPerSecond());
}

// A bare loop against the light server, for a profiler:
// `light-floor-only seconds threads easy|multi|fresh|api` (fresh: a new connection per submit;
// api: the same mix through ApiClient).
void lightFloorOnly(double seconds, int threads, const std::string& kind) {
    const auto server = startLightServer();
    if (!server) return;
    const ApiClient api(AppSettings{server->baseUrl(), "bench", "bench-key", ""});
    const bench::LoopFigures f =
        kind == "multi"   ? bench::multiHandle(server->baseUrl(), "B0", threads, seconds)
        : kind == "api"   ? apiClientMix(api, threads, seconds)
                          : bench::easyHandlePerThread(server->baseUrl(), "B0", threads, seconds, kind == "fresh");
    std::printf("%s %d threads: %.0f requests/s, %.1f us CPU per request\n", kind.c_str(), threads,
                f.requestsPerSecond(), f.cpuMicrosPerRequest());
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

enum class HistoryUse { None, JournalOnly, WriteThrough };

void writeThroughRun(const ApiClient& api, int records, int threads, HistoryUse use) {
    const auto folder = std::filesystem::temp_directory_path() / "tarvo-bench-write-through";
    std::filesystem::remove_all(folder);
    const std::string info = "型号\r\n颜色\r\n保修状态";
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    rebuildForService(table, info);
    for (int i = 0; i < records; ++i) appendRecord(table, std::to_string(360000000000000LL + i));
    HistoryFile file(folder / "B3.egd");
    if (use != HistoryUse::None) file.save(table, lock);
    HistoryFlusher flusher(table, lock);
    WaitObserver observer;
    BatchRunner runner(table, lock, progress, observer,
                       makeQueryTask(table, lock, progress, api, use == HistoryUse::None ? nullptr : &file));
    BatchSettings settings;
    settings.resultFieldNames = resultFieldNames(info);
    settings.pollLimit = 10;
    settings.threadCount = threads;
    settings.serviceId = "B3";
    const bench::CpuTime cpuStart = bench::processCpuTime();
    const auto start = Clock::now();
    if (use == HistoryUse::WriteThrough) flusher.start(file);
    runner.start(records, settings);
    observer.wait();
    if (use == HistoryUse::WriteThrough) flusher.stop();
    if (use != HistoryUse::None) file.save(table, lock);
    const double seconds = secondsSince(start);
    const double cpu = (bench::processCpuTime() - cpuStart).total();
    runner.stop();
    const char* name = use == HistoryUse::None ? "no history file" : use == HistoryUse::JournalOnly ? "journal only"
                                                                                                  : "write-through";
    std::printf("%-16s %d records, %d threads: %.2f s (%.0f records/s), CPU %.2f s", name, progress.done(), threads,
                seconds, progress.done() / seconds, cpu);
    if (use == HistoryUse::WriteThrough) std::printf(", %d saves", flusher.saves());
    std::printf("\n");
    std::filesystem::remove_all(folder);
}

void writeThrough(int records, int threads) {
    auto simulator = startSimulator();
    if (!simulator) return;
    AppSettings account;
    account.baseUrl = simulator->baseUrl();
    account.user = "bench";
    account.key = "bench-key";
    const ApiClient api(account);
    for (HistoryUse use : {HistoryUse::None, HistoryUse::JournalOnly, HistoryUse::WriteThrough}) {
        writeThroughRun(api, records, threads, use);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "all";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (what == "throughput" || what == "all") throughput(argc > 2 ? std::atoi(argv[2]) : 10000);
    if (what == "light") lightThroughput(argc > 2 ? std::atoi(argv[2]) : 20000, argc > 3 ? std::atoi(argv[3]) : 5);
    if (what == "engine-only" || what == "runner-only" || what == "light-engine-only" || what == "light-runner-only" ||
        what == "light-history-only") {
        engineOnly(argc > 2 ? std::atoi(argv[2]) : 10000, argc > 3 ? std::atoi(argv[3]) : 64,
                   what.ends_with("runner-only"), what.starts_with("light-"), what == "light-history-only");
    }
    if (what == "journal") journalOnly(argc > 2 ? std::atoi(argv[2]) : 20000, argc > 3 ? std::atoi(argv[3]) : 20);
    if (what == "light-cli") {
        lightCli(argc > 2 ? std::atoi(argv[2]) : 20000, argc > 3 ? std::atoi(argv[3]) : 20, argc > 4 ? std::atoi(argv[4]) : 3);
    }
    if (what == "light-floor-only") {
        lightFloorOnly(argc > 2 ? std::atof(argv[2]) : 3.0, argc > 3 ? std::atoi(argv[3]) : 64,
                       argc > 4 ? argv[4] : "easy");
    }
    if (what == "floor-only") floorOnly(argc > 2 ? std::atof(argv[2]) : 3.0, argc > 3 ? std::atoi(argv[3]) : 64);
    if (what == "memory" || what == "all") memory(argc > 2 ? std::atoi(argv[2]) : 100000);
    if (what == "history" || what == "all") history(argc > 2 ? std::atoi(argv[2]) : 100000);
    if (what == "write-through") writeThrough(argc > 2 ? std::atoi(argv[2]) : 20000, argc > 3 ? std::atoi(argv[3]) : 20);
    return 0;
}
