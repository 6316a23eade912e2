// The tarvo-sim executable: options, the port=N line, stopping on SIGTERM and SIGINT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sim/sim_config.h"
#include "sim_client.h"
#include "support/self_signed_cert.h"
#include "support/temp_dir.h"

extern char** environ;

using namespace tarvo::sim;
using namespace tarvo::sim::testing;

namespace {

// One run of the executable with its stdout on a pipe; killed if a test leaves it running.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        args.insert(args.begin(), TARVO_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // posix_spawn returns an error number and may leave the pid unspecified on failure, so
        // pid_ is reset to -1, the value that started() and the destructor take as "no child".
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end: while that stays open, read reports no
        // end of file, and readAll would run to its deadline even after the child has exited.
        close(fds[1]);
        out_ = fds[0];
    }
    ~SimProcess() {
        // A pid already reaped by waitExit may belong to another process by now, so it is left
        // alone. The waitpid after SIGKILL keeps a zombie from staying behind.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Everything the process writes to stdout until it closes it or the time is up.
    std::string readAll(int timeoutMs = 10000) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

    // The number of the first "port=N" line, or 0.
    int waitForPort(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // Buffered lines are used up before polling again, since poll knows nothing of bytes
            // already read. Parsing waits for the newline: if "port=50" and "123" plus newline
            // come in two reads, the result is 50123, not 50.
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.rfind("port=", 0) == 0) return std::stoi(line.substr(5));
                continue;
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return 0;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
        return 0;
    }

    // The exit code, or -1 when the process did not end in time or ended by a signal.
    int waitExit(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while the child runs and its pid once it is reaped.
            // That happens once, so a second waitExit after a success would wait out its time and
            // return -1.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    void signal(int sig) { kill(pid_, sig); }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

const std::string kLogin = query("/api/r.php", {{"user", "demo"}, {"id", "0"}, {"key", "demo-key-0000"}});

TEST(BinaryTest, PrintsTheChosenPortServesAndStopsOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        SimProcess sim({"--port", "0"});
        ASSERT_TRUE(sim.started());
        const int port = sim.waitForPort();
        ASSERT_GT(port, 0);
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(httpGet(base, kLogin).body, "null");
        sim.signal(sig);
        EXPECT_EQ(sim.waitExit(), 0) << "signal " << sig;
        EXPECT_FALSE(httpGet(base, kLogin, 1000).transportOk);
    }
}

TEST(BinaryTest, OptionsReachTheSimulator) {
    tarvo::test::TempDir dir;
    tarvo::test::writeFileBytes(dir / "c.json", R"({"accounts":[{"user":"u1","key":"k1","credit":"3.50"}]})");
    // Rate 1 turns the request into a 500, so this run proves the fault option but not the config
    // file. The run below, without faults, does that through u1, an account defined in c.json.
    SimProcess sim({"--port", "0", "--config", (dir / "c.json").string(), "--fault-500", "1", "--seed", "9"});
    const int port = sim.waitForPort();
    ASSERT_GT(port, 0);
    const auto answer = httpGet("http://127.0.0.1:" + std::to_string(port), query("/api/credit.php", {{"user", "u1"}, {"key", "k1"}}));
    EXPECT_EQ(answer.status, 500);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.waitExit(), 0);

    SimProcess plain({"--port", "0", "--config", (dir / "c.json").string(), "--latency-ms", "1"});
    const int port2 = plain.waitForPort();
    ASSERT_GT(port2, 0);
    EXPECT_EQ(successItem(httpGet("http://127.0.0.1:" + std::to_string(port2),
                                  query("/api/credit.php", {{"user", "u1"}, {"key", "k1"}})).body)["CREDITS"],
              "3.50");
}

TEST(BinaryTest, ServesHttpsWithCertificateOptions) {
    tarvo::test::TempDir dir;
    auto cert = tarvo::test::makeSelfSignedCert(dir.path());
    ASSERT_TRUE(cert);
    SimProcess sim({"--port", "0", "--tls-cert", cert->certFile.string(), "--tls-key", cert->keyFile.string()});
    const int port = sim.waitForPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(httpGet("https://127.0.0.1:" + std::to_string(port), kLogin, 10000, cert->certFile.string()).body, "null");
}

TEST(BinaryTest, PrintsTheDefaultConfigAsValidConfig) {
    SimProcess sim({"--print-default-config"});
    // Reading comes before waiting: a child blocked on a full pipe would not exit.
    const std::string text = sim.readAll();
    EXPECT_EQ(sim.waitExit(), 0);
    std::string error;
    const auto config = SimConfig::fromJsonText(text, &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->accounts.size(), 1u);
    EXPECT_EQ(config->accounts[0].user, "demo");
}

TEST(BinaryTest, BadArgumentsExitWithStatusTwo) {
    tarvo::test::TempDir dir;
    tarvo::test::writeFileBytes(dir / "bad.json", "{\"accounts\": 5}");
    // Port out of range, missing value, rate above 1, unknown option, certificate without key,
    // absent file, wrong JSON type. If one were accepted, the child would go on serving and
    // waitExit would give -1.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "70000"},
        {"--port"},
        {"--fault-drop", "1.5"},
        {"--frobnicate"},
        {"--tls-cert", "x.pem"},
        {"--config", (dir / "missing.json").string()},
        {"--config", (dir / "bad.json").string()},
    };
    for (const auto& args : cases) {
        SimProcess sim(args);
        EXPECT_EQ(sim.waitExit(), 2) << args[0];
    }
}

}  // namespace
