// A batch killed with SIGKILL must leave a history file that opens and holds every reference
// number the service returned before the kill, so the next batch never pays twice.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "core/history_store.h"
#include "core/program_files.h"
#include "sim/simulator.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

pid_t spawnCli(const std::vector<std::string>& args, const std::string& key) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TARVO_KEY", key.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

TEST(CrashSafety, KilledBatchKeepsEveryReturnedReferenceNumber) {
    auto config = sim::SimConfig::builtInDefault();
    config.pendingPolls = 1;
    config.latencyMs = 20;  // slow enough that the kill lands in the middle of the batch
    sim::Simulator simulator(config);
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);

    test::TempDir home;
    std::string identifiers;
    for (int i = 0; i < 2000; ++i) identifiers += std::to_string(356796486300000LL + i) + "\n";
    test::writeFileBytes(home / "input.txt", identifiers);

    const pid_t child = spawnCli({TARVO_CLI_PATH, "--url", simulator.baseUrl(), "--user", "demo", "run", "--service",
                                  "9", "--input", (home / "input.txt").string(), "--home", home.path().string(),
                                  "--threads", "16", "--interval", "0", "--quiet"},
                                 "demo-key-0000");
    ASSERT_GT(child, 0);

    // Let the batch submit a good part of the list, then hold every further answer back so that
    // no reference number is on its way while the process dies.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (simulator.referenceIds().size() < 300 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    simulator.setLatencyMs(600000);
    const auto file = ProgramFiles(home.path()).historyFile("9");
    ASSERT_TRUE(file);
    // The kill comes once no answer can leave the service any more and the client has
    // journalled every reference number it was given (read from the file as it is on disk).
    const auto everyReferenceJournalled = [&] {
        if (simulator.busyRequests() != 0) return false;
        ResultTable table;
        if (!HistoryStore(*file).load(table)) return false;
        std::set<std::string> saved;
        for (int r = 1; r < table.rowCount(); ++r) saved.insert(table.cellText(r, 3));
        for (const auto& reference : simulator.referenceIds()) {
            if (!saved.count(reference)) return false;
        }
        return true;
    };
    ASSERT_TRUE(test::eventually(everyReferenceJournalled));
    const std::vector<std::string> returned = simulator.referenceIds();
    ASSERT_GE(returned.size(), 300u);
    ASSERT_LT(returned.size(), 2000u) << "the batch ended before the kill";
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    simulator.stop();

    ResultTable table;
    ASSERT_TRUE(HistoryStore(*file).load(table));
    EXPECT_EQ(table.rowCount(), 2001);
    std::set<std::string> saved;
    for (int r = 1; r < table.rowCount(); ++r) saved.insert(table.cellText(r, 3));
    for (const auto& reference : returned) EXPECT_TRUE(saved.count(reference)) << reference << " was lost";
}
