#pragma once
// Runs tarvo-cli as a child process for the command-line tests: standard output and error go
// to files (or standard output to a given descriptor), TARVO_KEY is set for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tarvo::test {

struct CliExit {
    bool exited = false;   // ended by exit(), with status
    int status = -1;
    int signal = 0;        // the signal that ended it otherwise
    std::string out, err;
};

class CliProcess {
public:
    // Starts tarvo-cli with args (without the program name); stdout goes to outFd when it is
    // given (>= 0), else to the file `out`.
    CliProcess(const std::vector<std::string>& args, std::filesystem::path out, std::filesystem::path err,
               const std::string& key = "demo-key-0000", int outFd = -1,
               const std::filesystem::path& program = TARVO_CLI_PATH)
        : out_(std::move(out)), err_(std::move(err)) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        // As from a shell: default signal actions (an ignored SIGPIPE would be inherited).
        for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setenv("TARVO_KEY", key.c_str(), 1);
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int o = outFd >= 0 ? outFd : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    bool signal(int number) const { return ::kill(pid_, number) == 0; }
    std::string errText() const { return readFileBytes(err_); }

    // Waits for the end (killing the process after `limit`, which fails the exit check).
    CliExit wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
        CliExit result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            result.err = "(killed: it did not end within the limit)\n";
        }
        reaped_ = true;
        if (done != 0 && WIFEXITED(status)) {
            result.exited = true;
            result.status = WEXITSTATUS(status);
        } else if (done != 0 && WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
        if (std::filesystem::exists(out_)) result.out = readFileBytes(out_);
        result.err += readFileBytes(err_);
        return result;
    }

private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Runs tarvo-cli to its end.
inline CliExit runCli(const std::vector<std::string>& args, const TempDir& dir,
                      const std::string& key = "demo-key-0000") {
    CliProcess process(args, dir / "out.txt", dir / "err.txt", key);
    return process.wait();
}

}  // namespace tarvo::test
