#include "app/cli/cli_signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace tarvo::cli {

namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

#ifndef _WIN32
constexpr std::initializer_list<int> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The first signal is only noted. From then on every stop signal takes its default action again,
// so the next one ends the process even while the stop waits for requests on their way.
extern "C" void onStopSignal(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int stop : kStopSignals) sigaction(stop, &fallback, nullptr);
}
#else
constexpr std::initializer_list<int> kStopSignals = {SIGINT, SIGTERM, SIGBREAK};

extern "C" void onStopSignal(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
    for (const int stop : kStopSignals) std::signal(stop, SIG_DFL);  // the next signal ends at once
}
#endif

}  // namespace

void ignoreBrokenPipe() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void installStopSignals() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        // A signal the process was started with ignored stays ignored (a shell starts background
        // jobs with SIGINT ignored, so that Ctrl-C meant for the foreground does not reach them;
        // nohup ignores SIGHUP).
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
#else
    for (const int signal : kStopSignals) std::signal(signal, &onStopSignal);
#endif
}

int stopSignal() { return received.load(); }

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifndef _WIN32
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
#else
    case SIGBREAK: return "SIGBREAK";
#endif
    default: return "a signal";
    }
}

}  // namespace tarvo::cli
