// tarvo-sim: serves the lookup service's protocol on a loopback port until SIGINT or SIGTERM.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/simulator.h"

namespace {

// The type a signal handler may portably write; volatile makes the main loop read it afresh.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag, as little else is allowed in a handler. The main loop notices it within
// about 50 ms.
extern "C" void onSignal(int) { g_stop = 1; }

constexpr const char* kUsage =
    "usage: tarvo-sim [options]\n"
    "  --config FILE          configuration (JSON); default: the built-in demo\n"
    "  --print-default-config print the built-in configuration and exit\n"
    "  --host HOST            address to bind [127.0.0.1]\n"
    "  --port N               port [18080]; 0 picks a free one\n"
    "  --latency-ms N         pause before every answer\n"
    "  --seed N               seed for reference ids, results and faults\n"
    "  --fault-drop RATE      share of requests whose connection is closed without an answer\n"
    "  --fault-500 RATE       share answered with HTTP 500\n"
    "  --fault-garbage RATE   share answered with an HTML page instead of JSON\n"
    "  --fault-slow RATE      share answered only after --slow-ms\n"
    "  --slow-ms N            pause of a slow answer [5000]\n"
    "  --resubmit-window S    refuse an identifier submitted again within S seconds, like the\n"
    "                         real service (\"already submitted within 1 min\") [0: never]\n"
    "  --tls-cert FILE --tls-key FILE   serve HTTPS with this PEM certificate and key\n"
    "  --verbose              one line per request on stderr (keys masked)\n"
    "The chosen port is printed on stdout as a line port=N. When it stops, a summary follows:\n"
    "submissions=N identifiers=N most_per_identifier=N references=N and per account\n"
    "credit_spent USER=AMOUNT.\n";

// Accepts the text only when all of it is a number: "0.5x" stops after three characters and is
// refused. stod throws on text without a number or out of range, which also gives false.
bool parseNumber(const std::string& text, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// Like parseNumber, with inclusive limits. out is overwritten even when the value lies outside
// them, so use it only after true.
bool parseInteger(const std::string& text, long long& out, long long min, long long max) {
    try {
        std::size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size() && out >= min && out <= max;
    } catch (const std::exception&) {
        return false;
    }
}

// Exit code 2 marks a bad command line or configuration, 1 a server that could not start.
int usageError(const std::string& message) {
    std::cerr << "tarvo-sim: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using tarvo::sim::SimConfig;
    std::optional<SimConfig> config;
    std::string host = "127.0.0.1";
    long long port = 18080;
    // Left empty unless the option is given, so that an explicit 0 can be told from no option and
    // still override the configuration.
    std::optional<long long> latency, seed, slowMs, resubmitWindow;
    std::optional<double> drop, http500, garbage, slow;
    std::string tlsCert, tlsKey;
    bool verbose = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--print-default-config") {
            std::cout << SimConfig::builtInDefaultText() << "\n";
            return 0;
        } else if (arg == "--verbose") {
            // Options without a value must be handled above the next branch, which consumes an
            // argument for whatever reaches it.
            verbose = true;
        } else if (!value(v)) {
            return usageError(arg.rfind("--", 0) == 0 ? "missing value for " + arg : "unknown argument " + arg);
        } else if (arg == "--config") {
            std::string error;
            config = SimConfig::fromFile(v, &error);
            if (!config) return usageError("bad configuration: " + error);
        } else if (arg == "--host") {
            host = v;
        } else if (arg == "--port") {
            if (!parseInteger(v, port, 0, 65535)) return usageError("bad port " + v);
        } else if (arg == "--resubmit-window") {
            long long n = 0;
            if (!parseInteger(v, n, 0, 86'400)) return usageError("bad value for " + arg);
            resubmitWindow = n;
        } else if (arg == "--latency-ms" || arg == "--seed" || arg == "--slow-ms") {
            long long n = 0;
            // The upper limit is 2^62 for the seed and one hour in milliseconds for the two
            // pauses, which keeps those within int for the casts below.
            if (!parseInteger(v, n, 0, arg == "--seed" ? (1LL << 62) : 3'600'000)) return usageError("bad value for " + arg);
            (arg == "--latency-ms" ? latency : arg == "--seed" ? seed : slowMs) = n;
        } else if (arg == "--fault-drop" || arg == "--fault-500" || arg == "--fault-garbage" || arg == "--fault-slow") {
            double rate = 0;
            if (!parseNumber(v, rate) || rate < 0 || rate > 1) return usageError("rate must be from 0 to 1: " + v);
            (arg == "--fault-drop" ? drop : arg == "--fault-500" ? http500 : arg == "--fault-garbage" ? garbage : slow) = rate;
        } else if (arg == "--tls-cert") {
            tlsCert = v;
        } else if (arg == "--tls-key") {
            tlsKey = v;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (tlsCert.empty() != tlsKey.empty()) return usageError("--tls-cert and --tls-key go together");

    // Options are applied after the whole command line is read, so they win over the configuration
    // file even when --config comes last.
    SimConfig c = config ? std::move(*config) : SimConfig::builtInDefault();
    if (latency) c.latencyMs = static_cast<int>(*latency);
    if (seed) c.seed = static_cast<std::uint64_t>(*seed);
    if (slowMs) c.faults.slowMs = static_cast<int>(*slowMs);
    if (resubmitWindow) c.resubmitWindowSeconds = static_cast<int>(*resubmitWindow);
    if (drop) c.faults.drop = *drop;
    if (http500) c.faults.http500 = *http500;
    if (garbage) c.faults.garbage = *garbage;
    if (slow) c.faults.slow = *slow;
    if (!tlsCert.empty()) {
        c.tlsCertFile = tlsCert;
        c.tlsKeyFile = tlsKey;
    }

    // Noted before c is moved into the simulator, since the summary needs the starting credit to
    // work out what was spent.
    std::vector<std::pair<std::string, double>> startCredit;
    for (const auto& account : c.accounts) startCredit.emplace_back(account.user, static_cast<double>(account.creditMicros) / 1e6);
    tarvo::sim::Simulator sim(std::move(c));
    // Keeps log lines whole when requests on several threads log at once.
    std::mutex logMutex;
    if (verbose)
        sim.setLogSink([&logMutex](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::cerr << line << std::endl;
        });
    // Installed before the server starts, so a signal during start-up still leads to an orderly
    // stop with a summary.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!sim.start(host, static_cast<int>(port))) {
        std::cerr << "tarvo-sim: cannot serve on " << host << ":" << port
                  << (sim.usesTls() ? " (check the certificate and key)" : "") << "\n";
        return 1;
    }
    // Prints the port actually bound, which matters with --port 0. The flush lets a script reading
    // the pipe see it while the server keeps running.
    std::cout << "port=" << sim.port() << std::endl;
    std::cerr << "tarvo-sim: serving " << sim.baseUrl() << std::endl;
    while (!g_stop && sim.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stopped before the counts are read, so the summary is taken after serving has ended.
    sim.stop();
    std::cerr << "tarvo-sim: stopped" << std::endl;
    int submissions = 0, most = 0;
    const auto counts = sim.submitCounts();
    // Counts of 3 and 1 for two identifiers give submissions=4, identifiers=2 and
    // most_per_identifier=3.
    for (const auto& [identifier, n] : counts) {
        submissions += n;
        most = std::max(most, n);
    }
    std::cout << "submissions=" << submissions << " identifiers=" << counts.size() << " most_per_identifier=" << most
              << " references=" << sim.referenceIds().size() << "\n";
    for (const auto& [user, credit] : startCredit) {
        // Rounded to whole millionths because the subtraction is in floating point: 100 - 98.8 is
        // not exactly 1.2, but becomes 1200000. An account the simulator does not report counts as
        // nothing spent.
        std::cout << "credit_spent " << user << "=" << tarvo::sim::moneyText(std::llround((credit - sim.credit(user).value_or(credit)) * 1e6))
                  << "\n";
    }
    std::cout << std::flush;
    return 0;
}
