// One program at a time writes a service's history: a second `tarvo-cli run` on it is refused
// before it submits anything (exit 5, naming the holder), so nothing is paid twice and every
// result of the first run ends up in the file. Readers (export) need no write access. A disk that
// fills in the middle of a batch stops the submissions (no "may be charged" mark, no submission)
// and says the disk is full; after space is freed the next run pays for nothing twice.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/history_store.h"
#include "core/program_files.h"
#include "sim/simulator.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

constexpr const char* kKey = "demo-key-0000";
constexpr const char* kHeld = "356796486399999";  // answers "not ready" until the test lets it finish

pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TARVO_KEY", kKey, 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitExit(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string identifiers(long long first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(first + i) + "\n";
    return text;
}

sim::Scenario pendingForever() {
    sim::Scenario scenario;
    sim::ScriptedAnswer notReady;
    notReady.status = "1";
    scenario.answers.push_back(notReady);
    return scenario;
}

sim::Scenario finishes() {
    sim::Scenario scenario;
    sim::ScriptedAnswer done;
    done.status = "2";
    done.code = "Model: iPhone<br>Colour: Red";
    scenario.answers.push_back(done);
    return scenario;
}

class OneWriter : public ::testing::Test {
protected:
    std::vector<std::string> runArgs(const sim::Simulator& simulator, const std::string& input,
                                     const std::filesystem::path& home, const char* interval = "1") {
        return {TARVO_CLI_PATH, "--url", simulator.baseUrl(), "--user", "demo", "run", "--service", "9", "--input",
                input, "--home", home.string(), "--interval", interval, "--threads", "4", "--quiet"};
    }

    // Every row of the saved history, read the way export reads it.
    static ResultTable savedTable(const std::filesystem::path& home) {
        ResultTable table;
        const auto file = ProgramFiles(home).historyFile("9");
        EXPECT_TRUE(file && HistoryStore(*file, HistoryAccess::ReadOnly).load(table));
        return table;
    }

    test::TempDir dir_;
};

}  // namespace

// Same input, and a different input started while the first run is busy: the second run is
// refused before any submission and names the first; once the first has ended it runs (or has
// nothing left to pay for). No identifier is submitted twice; every result is in the file.
TEST_F(OneWriter, SecondRunIsRefusedWhileTheFirstWrites) {
    struct Case {
        const char* name;
        long long secondFirst;  // the second run's identifiers
    } cases[] = {{"same input", 356796486300100LL}, {"different input", 356796486300200LL}};
    auto config = sim::SimConfig::builtInDefault();
    config.pendingPolls = 0;  // results at the first poll: only the held record waits
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator simulator(config);
        ASSERT_TRUE(simulator.start());
        simulator.setCredit("demo", 1e6);
        simulator.setScenario(kHeld, pendingForever());
        test::TempDir home;
        test::writeFileBytes(home / "a.txt", identifiers(356796486300100LL, 30) + kHeld + "\n");
        test::writeFileBytes(home / "b.txt", identifiers(c.secondFirst, 30));

        const pid_t first = spawn(runArgs(simulator, (home / "a.txt").string(), home.path()), home / "a.out",
                                  home / "a.err");
        ASSERT_GT(first, 0);
        // The first run is in the middle of its batch: its held record has been submitted.
        ASSERT_TRUE(test::eventually([&] { return simulator.submitCount(kHeld) == 1; }));

        const pid_t second = spawn(runArgs(simulator, (home / "b.txt").string(), home.path()), home / "b.out",
                                   home / "b.err");
        EXPECT_EQ(waitExit(second), 5);
        const std::string refused = test::readFileBytes(home / "b.err");
        EXPECT_NE(refused.find("in use by tarvo-cli run（进程号 " + std::to_string(first) + "）"), std::string::npos)
            << refused;

        simulator.setScenario(kHeld, finishes());
        EXPECT_EQ(waitExit(first), 0) << test::readFileBytes(home / "a.err");
        const pid_t again = spawn(runArgs(simulator, (home / "b.txt").string(), home.path()), home / "b.out",
                                  home / "b.err");
        EXPECT_EQ(waitExit(again), 0) << test::readFileBytes(home / "b.err");

        for (const auto& [identifier, count] : simulator.submitCounts()) EXPECT_EQ(count, 1) << identifier;
        const ResultTable saved = savedTable(home.path());
        std::set<std::string> finished;
        for (int r = 1; r < saved.rowCount(); ++r) {
            EXPECT_EQ(saved.cellText(r, 4), "完成") << saved.cellText(r, 2);
            finished.insert(saved.cellText(r, 2));
        }
        EXPECT_EQ(finished.size(), simulator.submitCounts().size());
    }
}

namespace {

// A small tmpfs mounted for one test (root only); unmounted at the end.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& at, const char* options) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool remount(unsigned long flags, const char* options) {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | flags, options) == 0;
    }
    // Writes a filler file until the disk has no room left. (Filled early in a batch, the history's
    // write-ahead log has never been reset, so its next commit needs new room and fails.)
    void fill() {
        const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return;
        std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    void freeSpace() { std::filesystem::remove(at_ / "filler"); }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace

// The disk fills while the batch runs: no identifier is submitted without its mark, the run stops
// with "磁盘已满", and after space is freed the next run pays for no identifier twice.
TEST_F(OneWriter, FullDiskStopsSubmittingAndNothingIsPaidTwiceAfterwards) {
    SmallDisk disk(dir_ / "disk", "size=8m");
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    auto config = sim::SimConfig::builtInDefault();
    config.latencyMs = 5;
    sim::Simulator simulator(config);
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    test::writeFileBytes(dir_ / "input.txt", identifiers(356796486310000LL, 400));
    const std::filesystem::path home = dir_ / "disk" / "home";

    const std::vector<std::string> args = runArgs(simulator, (dir_ / "input.txt").string(), home, "0");
    const pid_t child = spawn(args, dir_ / "out.txt", dir_ / "err.txt");
    ASSERT_TRUE(test::eventually([&] { return simulator.requestCount(sim::Endpoint::Submit) >= 40; }));
    disk.fill();
    const int status = waitExit(child);
    const std::string err = test::readFileBytes(dir_ / "err.txt");
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find("磁盘已满"), std::string::npos) << err;
    EXPECT_EQ(err.find("no transaction is active"), std::string::npos) << err;
    EXPECT_LT(simulator.requestCount(sim::Endpoint::Submit), 400) << "submissions went on after the disk filled";

    disk.freeSpace();
    const pid_t again = spawn(args, dir_ / "out.txt", dir_ / "err.txt");
    const int againStatus = waitExit(again);
    EXPECT_TRUE(againStatus == 0 || againStatus == 3) << test::readFileBytes(dir_ / "err.txt");
    for (const auto& [identifier, count] : simulator.submitCounts()) EXPECT_EQ(count, 1) << identifier;
    EXPECT_GE(simulator.submitCounts().size(), 400u - 4u);
}

// export reads a history on a read-only disk (no write access to the file or its folder); a run
// there is refused and says why.
TEST_F(OneWriter, ExportNeedsNoWriteAccess) {
    SmallDisk disk(dir_ / "ro", "size=4m");
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    sim::Simulator simulator;
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    test::writeFileBytes(dir_ / "input.txt", identifiers(356796486320000LL, 3));
    const std::filesystem::path home = dir_ / "ro" / "home";
    const std::vector<std::string> args = runArgs(simulator, (dir_ / "input.txt").string(), home, "0");
    ASSERT_EQ(waitExit(spawn(args, dir_ / "out.txt", dir_ / "err.txt")), 0) << test::readFileBytes(dir_ / "err.txt");
    ASSERT_TRUE(disk.remount(MS_RDONLY, "size=4m"));

    const pid_t exporter = spawn({TARVO_CLI_PATH, "export", "--service", "9", "--home", home.string(), "--output",
                                  (dir_ / "out.xlsx").string()},
                                 dir_ / "out.txt", dir_ / "err.txt");
    EXPECT_EQ(waitExit(exporter), 0) << test::readFileBytes(dir_ / "err.txt");
    EXPECT_NE(test::readFileBytes(dir_ / "out.txt").find("wrote 3 rows"), std::string::npos);

    // A run there names the results archive as read-only, never as a file that is not ours (which
    // would invite deleting a good archive), and submits nothing.
    EXPECT_EQ(waitExit(spawn(args, dir_ / "out.txt", dir_ / "err.txt")), 4);
    const std::string said = test::readFileBytes(dir_ / "err.txt");
    EXPECT_NE(said.find("结果存档.db 无法写入：文件或它所在的磁盘是只读的"), std::string::npos) << said;
    EXPECT_EQ(said.find("不是本程序的结果存档"), std::string::npos) << said;
    EXPECT_EQ(simulator.submitCounts().size(), 3u);
}
