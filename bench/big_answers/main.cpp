// bench-big-answers [records, default 100] [threads, default 20] [answer KB, default 1000]
//
// Peak resident memory (VmHWM) of a batch whose every result answer is about 1 MB (just under
// ApiClient::kQueryAnswerBytes): BatchRunner + QueryJob against tarvo-sim running in a child
// process, so that only the client's memory is counted. Two services: in "kept" the bulk of
// the answer is a result field's value, so the table keeps it (records x 1 MB at the end); in
// "not kept" it is a member the service does not list, which shows what the jobs themselves
// cost while the answers pass through them.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "api/api_client.h"
#include "bench/process_memory.h"
#include "core/table_layout.h"
#include "engine/batch_runner.h"
#include "engine/query_task.h"
#include "sim/simulator.h"

using namespace tarvo;

namespace {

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

std::string configText(long answerBytes) {
    const std::string bulk(static_cast<std::size_t>(answerBytes), 'x');
    return R"({
  "pending_polls": 1,
  "reference_text_every": 0,
  "accounts": [ { "user": "bench", "key": "bench-key", "credit": 100000000 } ],
  "services": [
    { "id": "K", "name": "kept", "price": 0, "time": "一", "fields": ["型号", "颜色", "备注"] },
    { "id": "N", "name": "not kept", "price": 0, "time": "一", "fields": ["型号", "颜色"] } ],
  "rules": [ { "pattern": ".", "answers": [ { "status": 1 },
      { "status": "2", "code": "型号: iPhone 12<br>颜色: <span style='color:red;'>Red</span><br>备注: )" +
           bulk + R"(" } ] } ]
})";
}

// Runs the simulator in a child process; returns its port (0 on failure). The child ends when
// the pipe it waits on is closed.
int startSimulatorProcess(const std::string& config, int* keepAlive, pid_t* child) {
    int portPipe[2], lifePipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0) return 0;
    *child = ::fork();
    if (*child == 0) {
        ::close(portPipe[0]);
        ::close(lifePipe[1]);
        std::string error;
        auto parsed = sim::SimConfig::fromJsonText(config, &error);
        int port = 0;
        std::unique_ptr<sim::Simulator> simulator;
        if (parsed) {
            simulator = std::make_unique<sim::Simulator>(*parsed);
            if (simulator->start()) port = simulator->port();
        } else {
            std::fprintf(stderr, "config: %s\n", error.c_str());
        }
        (void)!::write(portPipe[1], &port, sizeof port);
        char byte;
        while (::read(lifePipe[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(lifePipe[0]);
    int port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port) port = 0;
    ::close(portPipe[0]);
    *keepAlive = lifePipe[1];
    return port;
}

void runBatch(const ApiClient& api, const char* serviceId, const std::string& info, int records, int threads) {
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    rebuildForService(table, info);
    for (int i = 0; i < records; ++i) appendRecord(table, std::to_string(350000000000000LL + i));
    WaitObserver observer;
    BatchRunner runner(table, lock, progress, observer, makeQueryTask(table, lock, progress, api, nullptr));
    BatchSettings settings;
    settings.resultFieldNames = resultFieldNames(info);
    settings.pollLimit = 10;
    settings.pollIntervalSeconds = 0;
    settings.threadCount = threads;
    settings.serviceId = serviceId;
    const long before = bench::statusKb("VmHWM:");
    const auto start = std::chrono::steady_clock::now();
    runner.start(records, settings);
    observer.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runner.stop();
    long finished = 0;
    std::size_t kept = 0;
    for (int r = 1; r < table.rowCount(); ++r) {
        if (table.cellText(r, col::kStatus) == "完成") ++finished;
        for (int c = col::kFirstResult; c < table.columnCount(); ++c) kept += table.cellText(r, c).size();
    }
    std::printf("%-9s %d records, %d threads: %ld finished in %.1f s; table keeps %.0f MB of results; "
                "peak resident %ld MB (before the batch %ld MB)\n",
                serviceId[0] == 'K' ? "kept" : "not kept", records, threads, finished, seconds,
                static_cast<double>(kept) / (1024 * 1024), bench::statusKb("VmHWM:") / 1024, before / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const long answerKb = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;
    int keepAlive = -1;
    pid_t child = 0;
    const int port = startSimulatorProcess(configText(answerKb * 1000), &keepAlive, &child);
    if (port == 0) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    std::printf("answers of about %ld KB (cap %lld KB); simulator in process %d\n", answerKb,
                static_cast<long long>(ApiClient::kQueryAnswerBytes / 1024), static_cast<int>(child));
    const ApiClient api(AppSettings{"http://127.0.0.1:" + std::to_string(port), "bench", "bench-key", ""});
    // "not kept" first: the peak (VmHWM) only grows, so the smaller figure has to come first.
    runBatch(api, "N", "型号\r\n颜色", records, threads);
    runBatch(api, "K", "型号\r\n颜色\r\n备注", records, threads);
    ::close(keepAlive);
    ::waitpid(child, nullptr, 0);
    return 0;
}
