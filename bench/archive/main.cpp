// bench-archive [size|batch|all] [results] [records] [rounds]
//
// size: fills an archive with `results` entries (default 1,000,000: orders completed by results
//   of 3-field services, texts as the simulator makes them, 100,000 identifiers checked ten times
//   each), reports the append rate, the file's bytes per entry and on disk, then looks up 100,000
//   identifiers (half of them archived) with latestFinished and with find.
// batch: one batch of `records` (default 100,000) through BatchSession against the in-process
//   simulator (no latency, poll interval 0, 3 result fields), without and with the archive
//   alternately, `rounds` times each (default 3); reports wall and CPU time per run and
//   the medians' differences, then the CPU time of the archive's work for such a batch alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "archive/result_archive.h"
#include "bench/cpu_time.h"
#include "core/program_files.h"
#include "core/table_layout.h"
#include "engine/batch_session.h"
#include "sim/result_code.h"
#include "sim/simulator.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::filesystem::path scratch(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::uintmax_t bytesOnDisk(const std::filesystem::path& file) {
    std::uintmax_t total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file.string() + suffix, ec);
        if (!ec) total += size;
    }
    return total;
}

std::string identifierOf(long i) { return std::to_string(356796486000000L + i); }

void benchSize(long results) {
    const auto dir = scratch("tarvo-bench-archive");
    const auto file = ProgramFiles(dir).resultArchive();
    const std::vector<std::string> fields{"型号", "颜色", "保修状态"};
    const long identifiers = std::max(1L, results / 10);
    {
        ResultArchive archive(file);
        archive.nameService("9", "苹果基础信息查询");
        const auto start = Clock::now();
        for (long i = 0; i < results; ++i) {
            ArchivedResult e;
            e.identifier = identifierOf(i % identifiers);
            e.serviceId = i % 3 == 0 ? "100" : "9";
            e.reference = std::to_string(41872305 + i);
            e.time = 1765000000 + i;
            e.orderedAt = e.time;
            e.status = i % 17 == 0 ? "拒绝" : "完成";
            std::string code = sim::generatedResultCode(e.identifier, fields, static_cast<std::uint64_t>(i));
            for (std::string::size_type at; (at = code.find("<br>")) != std::string::npos;) code.replace(at, 4, "\n");
            e.result = code;
            e.price = *Money::parse("0.5");
            archive.appendResult(e);
            if (i % 100000 == 99999) archive.flush();
        }
        archive.flush();
        const double seconds = secondsSince(start);
        std::printf("append %ld results: %.2f s (%.0f per second)\n", results, seconds, results / seconds);
    }
    const auto bytes = bytesOnDisk(file);
    std::printf("archive on disk: %.1f MB (%.0f bytes per result)\n", bytes / 1e6, double(bytes) / results);

    const ResultArchive reader(file, ResultArchive::Mode::ReadOnly);
    std::vector<std::string> lookups;
    for (long i = 0; i < 100000; ++i) lookups.push_back(identifierOf(i % 2 == 0 ? i % identifiers : identifiers + i));
    auto start = Clock::now();
    auto cpu = bench::processCpuTime();
    const auto latest = reader.latestFinished(lookups);
    std::printf("latestFinished of 100,000 identifiers: %.3f s wall, %.3f s CPU (%zu checked before)\n",
                secondsSince(start), (bench::processCpuTime() - cpu).total(), latest.size());
    start = Clock::now();
    cpu = bench::processCpuTime();
    const auto found = reader.find(lookups);
    std::printf("find of 100,000 identifiers: %.3f s wall, %.3f s CPU (%zu entries)\n", secondsSince(start),
                (bench::processCpuTime() - cpu).total(), found.size());
    std::filesystem::remove_all(dir);
}

struct BatchCost {
    double seconds = -1;
    double cpu = 0;  // this process: client, in-process simulator, history and archive writers
};

BatchCost runBatch(int records, bool withArchive) {
    auto config = sim::SimConfig::builtInDefault();
    config.pendingPolls = 0;
    sim::Simulator simulator(config);
    if (!simulator.start()) return {};
    simulator.setCredit("demo", 1e9);
    const auto dir = scratch(withArchive ? "tarvo-bench-batch-a" : "tarvo-bench-batch-b");
    const ProgramFiles files(dir);
    ResultArchive archive(files.resultArchive());
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    BatchSession session(table, lock, progress);
    if (withArchive) session.setArchive(&archive);
    const ServiceEntry service{"100", "Carrier", "运营商", "1.2", "三", "型号\r\n颜色\r\n保修状态"};
    session.openService(files, service, {service}, false);
    for (int i = 0; i < records; ++i) appendRecord(table, identifierOf(i));
    const ApiClient api(AppSettings{simulator.baseUrl(), "demo", "demo-key-0000", ""});
    std::string message;
    auto settings = BatchSession::settingsFor({20, 10, 0, false}, service, &message);
    QueryPacing pacing;
    pacing.fieldPauseMs = 0;
    const auto start = Clock::now();
    const auto cpu = bench::processCpuTime();
    session.start(api, *settings, pacing);
    while (session.isRunning()) {
        session.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (withArchive) archive.flush();
    const BatchCost cost{secondsSince(start), (bench::processCpuTime() - cpu).total()};
    std::filesystem::remove_all(dir);
    return cost;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs without and with the archive alternately, so that a machine that gets busier or quieter
// meanwhile weighs on both alike; reports every run and the medians of wall and CPU time.
void benchBatch(int records, int rounds) {
    std::vector<double> wallWithout, wallWith, cpuWithout, cpuWith;
    for (int round = 0; round < rounds; ++round) {
        for (const bool withArchive : {false, true}) {
            const BatchCost cost = runBatch(records, withArchive);
            if (cost.seconds < 0) {
                std::printf("batch: the simulator did not start\n");
                return;
            }
            (withArchive ? wallWith : wallWithout).push_back(cost.seconds);
            (withArchive ? cpuWith : cpuWithout).push_back(cost.cpu);
            std::printf("  round %d, %s archive: %.2f s wall, %.2f s CPU\n", round + 1,
                        withArchive ? "with" : "without", cost.seconds, cost.cpu);
            std::fflush(stdout);
        }
    }
    const double a = median(wallWithout), b = median(wallWith);
    const double ca = median(cpuWithout), cb = median(cpuWith);
    std::printf("batch of %d records, medians of %d rounds: wall %.2f s without archive, %.2f s with (%+.1f %%); "
                "CPU %.2f s without, %.2f s with (%+.1f %%)\n",
                records, rounds, a, b, (b - a) / a * 100, ca, cb, (cb - ca) / ca * 100);

    // The archive's own work, apart from the batch's run-to-run spread: what such a batch hands
    // it (an order, then its result with a 3-field text, per record) appended on this thread.
    const auto dir = scratch("tarvo-bench-archive-alone");
    const std::vector<std::string> fields{"型号", "颜色", "保修状态"};
    const auto cpu = bench::processCpuTime();
    const auto start = Clock::now();
    {
        ResultArchive archive(ProgramFiles(dir).resultArchive());
        archive.nameService("100", "运营商");
        for (int i = 0; i < records; ++i) {
            ArchivedResult e;
            e.identifier = identifierOf(i);
            e.serviceId = "100";
            e.reference = std::to_string(41872305 + i);
            e.status = "查询中";
            e.price = *Money::parse("1.2");
            archive.appendOrder(e);
            e.status = "完成";
            e.result = sim::generatedResultCode(e.identifier, fields, static_cast<std::uint64_t>(i));
            archive.appendResult(e);
        }
        archive.flush();
    }
    const double alone = (bench::processCpuTime() - cpu).total();
    std::printf("the archive's work for %d records alone: %.2f s CPU, %.2f s wall = %.1f %% of the batch's CPU "
                "without archive\n",
                records, alone, secondsSince(start), alone / ca * 100);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "all";
    const long results = argc > 2 ? std::stol(argv[2]) : 1000000;
    const int records = argc > 3 ? std::stoi(argv[3]) : 100000;
    const int rounds = argc > 4 ? std::stoi(argv[4]) : 3;
    if (what == "size" || what == "all") benchSize(results);
    if (what == "batch" || what == "all") benchBatch(records, rounds);
    return 0;
}
