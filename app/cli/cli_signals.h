#pragma once
// Signals of tarvo-cli. A batch is stopped, not cut off: the first SIGINT (Ctrl-C), SIGTERM,
// SIGHUP (the terminal was closed) or SIGQUIT (Ctrl-\) only notes the signal (the handler does
// nothing else, so it is async-signal-safe); the thread waiting for the batch sees it, stops the
// batch (no new submissions, requests on their way finish), saves the history and prints the
// table. A second signal ends the process at once. SIGQUIT stops like the others instead of
// dumping core: a core file helps nobody at a shop's counter, a lost paid result hurts.
// On Windows the C runtime knows SIGINT, SIGTERM and SIGBREAK (Ctrl-Break), all three stops.
// The handlers are installed before a run reads or changes anything, so a signal that arrives
// before the batch starts ends the run with every file as it was.
// SIGPIPE is ignored: a reader that went away (`tarvo-cli run ... | head -1`) shows up as a
// failed write to standard output, which ends the printing and nothing else.
namespace tarvo::cli {

// Ignores SIGPIPE for the whole process (nothing to do on Windows).
void ignoreBrokenPipe();

// Installs the stop handlers (one the process started with ignored stays ignored, as shells
// expect of background jobs).
void installStopSignals();

// The first stop signal received since installStopSignals() (0: none).
int stopSignal();

// Exit status after a stop by that signal: 128 + its number, as a shell reports a process the
// signal ended (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
inline int stoppedBySignalStatus(int signal) { return 128 + signal; }

// The signal's name for messages ("SIGINT").
const char* signalName(int signal);

}  // namespace tarvo::cli
