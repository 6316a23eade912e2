// run: the input becomes records of the service's table, the batch queries them, the table is
// printed. Nothing that changes a file happens before every check has passed: a refused, empty
// or stopped run leaves the history as it was.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "api/api_client.h"
#include "api/service_list.h"
#include "app/cli/cli_commands.h"
#include "app/cli/cli_export.h"
#include "app/cli/cli_fresh.h"
#include "app/cli/cli_signals.h"
#include "archive/archive_time.h"
#include "archive/checked_before.h"
#include "archive/result_archive.h"
#include "core/path_text.h"
#include "core/table_layout.h"
#include "engine/batch_session.h"
#include "engine/batch_spend.h"
#include "exchange/identifier_intake.h"
#include "platform/terminal.h"

namespace tarvo::cli {

namespace {

// Reports a batch's progress on stderr and lets the main thread wait for its end.
class CliObserver : public BatchObserver {
public:
    // Keeps a reference to the stream, so the stream has to outlive the observer. With
    // showProgress false the counters and the closing line break are not printed, while the
    // waiting logic works the same.
    CliObserver(std::ostream& err, bool showProgress) : err_(err), showProgress_(showProgress) {}

    void started() override {}
    void stopped() override {}
    // An empty text marks a batch that ran to its natural end. A stopped batch leaves "stopped",
    // which runBatch discards when a signal caused the stop, because it then prints its own
    // message.
    void finished(bool stopped) override { end(stopped ? "stopped" : ""); }
    void poolFailed(const std::string& message) override { end(message); }
    // The carriage return rewrites the same terminal line on each call, and the trailing blanks
    // cover leftovers of a longer earlier text. The mutex keeps this line from mixing with the
    // line break that end() writes.
    void countersChanged(int done, int total) override {
        if (!showProgress_) return;
        std::lock_guard guard(mutex_);
        err_ << "\r已完成：" << done << " / " << total << "   " << std::flush;
    }
    void cursorFollow(int) override {}
    // Just raises a flag. The save itself is done by the waiting loop in runBatch, so the callback
    // does no file work.
    void backupDue() override { backupDue_ = true; }

    // Waits up to `wait` for the end; true once the batch is over.
    bool waitForEnd(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        // The predicate covers both a spurious wake-up and a batch that ended before the wait
        // began: over_ is checked first, so a notification sent too early is not lost. False means
        // the time ran out with the batch still going.
        return ended_.wait_for(lock, wait, [this] { return over_; });
    }
    // Reads and clears the flag in one step, so a request raised just after the exchange stays set
    // for the next call.
    bool takeBackupDue() { return backupDue_.exchange(false); }
    std::string failure() {
        std::lock_guard guard(mutex_);
        return failure_;
    }

private:
    // Common end of finished() and poolFailed(). The failure text is stored under the same lock as
    // over_, so a thread that saw waitForEnd() return true finds the matching text in failure().
    void end(const std::string& failure) {
        std::lock_guard guard(mutex_);
        if (showProgress_) err_ << "\n";
        over_ = true;
        failure_ = failure;
        ended_.notify_all();
    }

    std::ostream& err_;
    bool showProgress_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::string failure_;
    // Atomic because it is set and taken without the mutex.
    std::atomic<bool> backupDue_{false};
};

// Returns the whole input as one string. An empty result is ambiguous, so callers test *error: an
// empty file leaves it untouched, a file that cannot be opened sets it.
std::string readInput(const std::string& file, std::string* error) {
    std::ostringstream text;
    if (file == "-") {
        // Blocks until standard input ends. Input without a single character puts the string
        // stream in a failed state, which does no harm here since just its text is read
        // afterwards.
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream in(pathFromUtf8(file), std::ios::binary);
    if (!in) {
        *error = "cannot read the input file " + file;
        return {};
    }
    text << in.rdbuf();
    return text.str();
}

// Tab-separated table, one line per row (header first), tabs and line breaks inside cells as
// blanks. Printing ends at the first failed write; false then, with *writeError the error
// number of that write (EPIPE: the reader has gone away, as with `| head -1`).
bool printTable(const ResultTable& table, std::ostream& out, int* writeError) {
    for (int r = 0; r < table.rowCount(); ++r) {
        // Column 0 is left out of the printed table, so the first printed cell is column 1 and
        // gets no tab before it.
        for (int c = 1; c < table.columnCount(); ++c) {
            // A copy, so replacing tabs and line breaks changes the output and not the table.
            std::string cell = table.cellText(r, c);
            for (char& ch : cell) {
                if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
            }
            out << (c > 1 ? "\t" : "") << cell;
        }
        out << '\n';
        if (!out) break;
    }
    // Output may still sit in the stream's buffer when the loop ends. Flushing here makes a late
    // write error show up in this function, where it can still be reported.
    if (out) out.flush();
    if (out) return true;
    *writeError = errno;
    return false;
}

// Counts per outcome of the records that did not end with a result from the service.
std::map<std::string, int> unfinishedOutcomes(const ResultTable& table) {
    std::map<std::string, int> counts;
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::string status = table.cellText(r, col::kStatus);
        // A rejected record counts as answered by the service, so it does not make the run
        // unfinished.
        if (status == status::kDone || status == status::kRejected) continue;
        const std::string reference = table.cellText(r, col::kReference);
        // The reference cell can hold either an order number or a text. Digits alone mean an order
        // exists and the status tells its state; other text is itself the outcome.
        const bool numbered = !reference.empty() && reference.find_first_not_of("0123456789") == std::string::npos;
        // An empty reference with an empty status is counted as "状态 (none)". A reference "12345"
        // with status X gives "状态 X", while a reference reading "abc" gives "单号 abc" whatever the
        // status is.
        std::string outcome = numbered || reference.empty() ? "状态 " + (status.empty() ? "(none)" : status)
                                                            : "单号 " + reference;
        const std::string result = table.cellText(r, col::kFirstResult);
        // These two results are split off from the plain status, so rows that share a status but
        // differ in this cell are counted on separate lines. Other result texts are not added,
        // which keeps the number of groups small.
        if (numbered && (result == "已更换的设备" || result == "序列号错误")) outcome += " + " + result;
        ++counts[outcome];
    }
    return counts;
}

// Yields nothing when the request failed or its text is not an amount. The balance is used for
// reporting alone, so a failure here does not stop a run.
std::optional<Money> balanceNow(const ApiClient& api) {
    const BalanceResult balance = api.balance();
    return balance.failure.empty() ? Money::parse(balance.text) : std::nullopt;
}

std::string moneyOrUnknown(const std::optional<Money>& amount) { return amount ? amount->text() : "unknown"; }

void printSpend(const BatchSpend& spend, std::ostream& err) {
    err << "tarvo-cli: orders placed: " << spend.orders << "; price × orders: " << spend.charged.text()
        << "; balance before " << moneyOrUnknown(spend.before) << ", after " << moneyOrUnknown(spend.after) << "\n";
    // The fall is dereferenced without a check, so figuresDiffer() has to be false whenever one of
    // the two balances is unknown.
    if (spend.figuresDiffer()) {
        err << "tarvo-cli: the balance fell by " << spend.balanceFell()->text() << ", not by " << spend.charged.text()
            << " (price × orders): the service may have refunded failures, or another batch used the account\n";
    }
}

// A stop signal before the batch started: nothing was submitted and no file was changed.
int stoppedBeforeBatch(int signal, std::ostream& err) {
    err << "tarvo-cli: " << signalName(signal)
        << ": stopped before the batch started; nothing was submitted and the history is as it was\n";
    return stoppedBySignalStatus(signal);
}

// Says what the input held besides identifiers.
void reportIntake(const IdentifierIntake& intake, std::ostream& err) {
    if (intake.leftOut > 0) {
        err << "tarvo-cli: " << intake.leftOut
            << " words of the input are not identifiers (15 digits, or 10 or 12 letters and digits) and were left "
               "out: headers, model names, notes and other cells are never submitted\n";
    }
    if (intake.repeats > 0) {
        err << "tarvo-cli: " << intake.repeats << " identifiers appear more than once in the input; each is queried once\n";
    }
    if (intake.badCheckDigits > 0) {
        err << "tarvo-cli: " << intake.badCheckDigits
            << " IMEIs have a wrong check digit (a typing or scanning error?); they are submitted as they are\n";
    }
}

// Why the opened history stops the run (with its message on err), or nothing when it may go on.
std::optional<int> historyRefusal(const HistoryOpen& opened, const ServiceEntry& service, const ProgramFiles& files,
                                  HistoryFile* history, bool fresh, std::ostream& err) {
    // The order of the checks matters. The service id is judged before the lock, and the lock
    // before the content, so the message names the first obstacle and later checks can rely on the
    // earlier ones.
    if (opened.unsafeServiceId) {
        err << "tarvo-cli: the service id " << service.id << " cannot name a history file; run again with --no-history\n";
        return kExitFailure;
    }
    if (!opened.caseTwinId.empty()) {
        err << "tarvo-cli: the service id " << service.id << " differs from the service id " << opened.caseTwinId
            << " only in letter case and would share its history file on Windows; run again with --no-history\n";
        return kExitFailure;
    }
    if (opened.readOnly) {
        const auto historyFile = files.historyFile(service.id);
        const std::string name = historyFile ? pathToUtf8(*historyFile) : service.id;
        // A file held by another program and a lock that failed for another reason get different
        // exit statuses: waiting helps with the first, the second needs the folder to be put
        // right.
        if (opened.lockRefusal.busy) {
            err << "tarvo-cli: the history file " << name << " is in use by "
                << (opened.lockRefusal.holder.empty() ? std::string("another program") : opened.lockRefusal.holder)
                << "; only one program at a time may query a service. Wait until it ends (or close the service in "
                   "the window), then run again. Nothing was submitted.\n";
            return kExitHistoryInUse;
        }
        err << "tarvo-cli: 历史记录“" << name << "”保存失败：无法锁定该文件（" << opened.lockRefusal.error
            << "）。请检查历史记录文件夹是否可写。Nothing was submitted.\n";
        return kExitHistoryNotSaved;
    }
    // A note about loading is printed even when the run goes on, for example after an unreadable
    // file was set aside. The check below relies on it for its message and adds none of its own.
    if (const std::string note = opened.load.message(history ? history->file() : std::filesystem::path()); !note.empty()) {
        err << "tarvo-cli: " << note << "\n";
    }
    if (history && !opened.load.loaded && opened.load.setAside.empty() && !opened.load.problem.empty()) {
        return kExitHistoryNotSaved;  // a file we may not touch: nothing would be kept
    }
    // --fresh lifts this refusal alone, because the mismatched table is replaced anyway. It does
    // not override the lock or load refusals above.
    if (!opened.headerMatches && !fresh) {
        err << "tarvo-cli: the history file " << (history ? pathToUtf8(history->file()) : std::string())
            << " was made for other result fields; move it away, or use --fresh or --no-history\n";
        return kExitFailure;
    }
    return std::nullopt;
}

}  // namespace

int runBatch(const Options& options, const ApiClient& api, std::ostream& out, std::ostream& err) {
    // From here on a signal stops the run; before the batch starts, it ends it with every file as it was.
    installStopSignals();
    const std::optional<ServiceList> fetched = fetchServiceListOrSay(api, err);
    if (!fetched) return kExitFailure;
    const ServiceList& list = *fetched;
    // Points into the fetched list, which therefore has to stay alive until the function returns.
    const ServiceEntry* service = findService(list.entries, options.serviceId);
    if (!service) {
        err << "tarvo-cli: no service with id " << options.serviceId << " (try the command services)\n";
        return kExitFailure;
    }
    BatchRequest request;
    request.threads = options.threads;
    request.pollLimit = options.pollLimit;
    request.pollIntervalSeconds = options.pollIntervalSeconds;
    std::string error;
    // Checked before the input is read, so a bad interval is reported without first waiting for
    // standard input to end.
    const std::optional<BatchSettings> settings = BatchSession::settingsFor(request, *service, &error);
    if (!settings) {
        err << "tarvo-cli: --interval " << options.pollIntervalSeconds << ": at most " << kMaxPollIntervalSeconds
            << " seconds (a day)\n";
        return kExitUsage;
    }
    const std::string input = readInput(options.inputFile, &error);
    if (!error.empty()) {
        err << "tarvo-cli: " << error << "\n";
        return kExitFailure;
    }
    const IdentifierIntake intake = takeIdentifiers(input);
    reportIntake(intake, err);
    // Reading the input can take long when it is typed or piped, so a signal that came meanwhile
    // is honoured here, before the history is opened.
    if (const int signal = stopSignal()) return stoppedBeforeBatch(signal, err);

    const ProgramFiles files = ProgramFiles::fromUtf8(options.home);
    // Declared before the session: its jobs append until the session has ended.
    ResultArchive archive(files.resultArchive());
    if (!archive.isOpen()) err << "tarvo-cli: " << archive.failure() << "; results are still kept in the history\n";
    // The table, the lock and the progress are handed to the session by reference and declared
    // ahead of it, so they are destroyed after it.
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    BatchSession session(table, lock, progress);
    session.setHolderName("tarvo-cli run");
    session.setArchive(&archive);
    const HistoryOpen opened = session.openService(files, *service, list.entries, options.useHistory);
    // May be null, so each later use tests it first.
    HistoryFile* history = session.history();
    if (const std::optional<int> refused = historyRefusal(opened, *service, files, history, options.fresh, err)) {
        return *refused;
    }
    const std::string file = history ? pathToUtf8(history->file()) : std::string();
    if (const std::string note = opened.archiveMessage(); !note.empty()) err << "tarvo-cli: " << note << "\n";

    // --fresh: the new table is planned beside the loaded one; the old file is set aside only once
    // every check has passed. The records that may have cost credit come along into the new table
    // (unless --pay-again), so that a fresh start pays for nothing twice.
    std::optional<EarlierRecords> earlier;
    ResultTable freshTable;
    if (options.fresh) {
        // Left empty without --fresh and with --pay-again. addRecords reads that as "append plain
        // new records", so this one value selects between the two ways of adding rows.
        if (!options.payAgain) earlier.emplace(table, opened.headerMatches);
        rebuildForService(freshTable, service->info);
    }
    // Everything up to the charge check works on this alias. With --fresh that leaves the loaded
    // table as it is until startFresh(), so a refusal on the way has nothing to undo.
    ResultTable& planned = options.fresh ? freshTable : table;

    // Identifiers that already have a row are not imported again: their row is resumed.
    std::set<std::string> known;
    // Row 0 is the header, hence the minus one.
    const int fromHistory = planned.rowCount() - 1;
    for (int r = 1; r < planned.rowCount(); ++r) known.insert(planned.cellText(r, col::kIdentifier));
    std::vector<std::string> newIdentifiers;
    for (const std::string& identifier : intake.identifiers) {
        // insert() reports false for an identifier that has a row already. With 10 identifiers in
        // the input and 3 of them in the table, 7 end up as new.
        if (known.insert(identifier).second) newIdentifiers.push_back(identifier);
    }
    // Used for the notice below and nothing else: an identifier checked before is still submitted
    // unless --skip-checked leaves it out.
    const std::map<std::string, ArchivedResult> checked = archive.latestFinished(newIdentifiers);
    if (!checked.empty()) {
        err << "tarvo-cli: " << checked.size() << " of the new identifiers were checked before (tarvo-cli find lists "
            << "their results)\n";
    }
    // Looks at the new identifiers alone, so a row already in the history is resumed even if it
    // finished within the given days. The count below relies on this set holding nothing but new
    // identifiers.
    const std::set<std::string> skipped =
        checkedWithin(archive, newIdentifiers, service->id, options.skipCheckedDays, archiveNow());
    if (options.skipCheckedDays >= 0) {
        err << "tarvo-cli: --skip-checked " << options.skipCheckedDays << ": " << skipped.size()
            << " identifiers left out (finished in this service within that time)\n";
    }
    // The same records, first into the planned table, then (--fresh) into the new one.
    const auto addRecords = [&](ResultTable& into) {
        int carried = 0;
        for (const std::string& identifier : newIdentifiers) {
            if (skipped.count(identifier)) continue;
            if (!earlier) appendRecord(into, identifier);
            else if (earlier->append(into, identifier)) ++carried;
        }
        return carried;
    };
    // Has to be read before the records are appended: it marks where the new rows begin, and the
    // restore from the archive starts there.
    const int firstNew = planned.rowCount();
    const int carried = addRecords(planned);
    // Rows the history lost to damage come back from the archive instead of being paid again.
    RestoredRecords restored;
    // Runs before the plan and the expected charge are worked out, so a restored row is not
    // counted there as a new order. --pay-again skips it, since that option asks for new orders.
    if (!options.payAgain) restored = session.restoreLostRecords(planned, firstNew);
    if (restored.total() > 0) err << "tarvo-cli: " << restored.message() << "\n";
    // Continuing the example, 7 new identifiers with 2 skipped give 5 added. Records carried over
    // by --fresh are included in this number.
    const int added = static_cast<int>(newIdentifiers.size() - skipped.size());
    if (carried > 0) {
        err << "tarvo-cli: --fresh: " << carried
            << " identifiers already have a reference number, result or outcome in the previous history; their "
               "records are taken over and they are not submitted (paid for) again (--pay-again would)\n";
    }
    // Nothing but the header is left. An input without new identifiers is no error as long as the
    // table has rows, because the run then resumes those. If new identifiers existed and all were
    // skipped, that is a success; an input with none is a failure.
    if (planned.rowCount() <= 1) {
        if (!newIdentifiers.empty()) {
            err << "tarvo-cli: nothing to submit: --skip-checked left out every identifier of the input; the history "
                   "is as it was\n";
            return kExitOk;
        }
        err << "tarvo-cli: the input holds no identifiers\n";
        return kExitFailure;
    }
    // Sorts the rows by what the batch will do with them. Like the charge below, it is taken from
    // the planned table after carried and restored records are in place.
    const ResumePlan plan = BatchSession::plan(planned);
    if (history) {
        err << "tarvo-cli: " << fromHistory << " rows taken from the history " << file << ", " << added << " new; ";
    } else {
        err << "tarvo-cli: " << added << " rows; ";
    }
    err << plan.submit << " to submit";
    if (plan.retry > 0) err << " (" << plan.retry << " of them again: not sent or refused before an order was made)";
    err << ", " << plan.poll << " to poll again, " << plan.finished << " finished, "
        << plan.outcome << " left with their outcome\n";
    const ExpectedCharge charge = BatchSession::expectedCharge(planned, servicePrice(*service));
    err << "tarvo-cli: expected charge " << charge.total.text() << " (" << charge.rows << " × " << charge.price.text()
        << ")\n";
    if (options.maxCharge) {
        const std::optional<Money> limit = Money::parse(*options.maxCharge);
        // A limit that cannot be read as an amount refuses the run instead of being ignored. A
        // charge equal to the limit passes: with 12 rows at 1.50 the total is 18.00, and a limit
        // of 18 lets it start.
        if (!limit || charge.total > *limit) {
            err << "tarvo-cli: the expected charge " << charge.total.text() << " is above --max-charge "
                << (limit ? limit->text() : *options.maxCharge) << "; nothing was sent and the history is as it was\n";
            return kExitChargeTooHigh;
        }
    }
    // Last look at the signal before files change: the next steps set the old history aside and
    // write the new one.
    if (const int signal = stopSignal()) return stoppedBeforeBatch(signal, err);
    if (options.fresh) {
        std::filesystem::path aside;
        // KeepOrders and ForgetOrders follow --pay-again, in line with the choice made for the
        // earlier records, so the session and the plan agree on whether old orders still count.
        if (!session.startFresh(&aside, options.payAgain ? FreshStart::ForgetOrders : FreshStart::KeepOrders)) {
            err << "tarvo-cli: " << session.historyFailure() << "\n";
            return kExitHistoryNotSaved;
        }
        // Plays the part of firstNew for the session's own table. The plan was built in a separate
        // table, so the same appending and restoring is repeated here; the counts were already
        // reported and are not printed again.
        const int firstAfterFresh = table.rowCount();
        addRecords(table);
        if (!options.payAgain) session.restoreLostRecords(firstAfterFresh);
        if (!aside.empty()) err << "tarvo-cli: --fresh: the previous history is kept as " << pathToUtf8(aside) << "\n";
    }
    // The rows are written before the first submission. If the history cannot be saved, the run
    // ends here, before an order could be paid for with no place to keep its result.
    if (!session.saveHistory()) {
        err << "tarvo-cli: " << session.historyFailure() << "\n";
        return kExitHistoryNotSaved;
    }

    BatchSpend spend;
    // Read before the batch starts and again after it has stopped, so that the difference covers
    // the orders placed in between.
    spend.before = balanceNow(api);
    if (const int signal = stopSignal()) return stoppedBeforeBatch(signal, err);
    // The progress line rewrites itself with carriage returns, which would clutter a file, so it
    // is shown on a terminal only.
    const bool showProgress = options.progress && stderrIsTerminal();
    CliObserver observer(err, showProgress);
    session.setObserver(&observer);
    if (session.start(api, *settings) != BatchRunner::StartResult::Started) {
        err << "tarvo-cli: " << kPoolFailedMessage << "\n";
        return kExitFailure;
    }
    // The batch is watched ten times a second for a stop signal; the backup clock ticks every second.
    bool savedMeanwhile = true;
    int stoppedBy = 0;
    // The steady clock is not affected by changes to the system time, so the ticks keep their
    // pace.
    auto nextTick = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Returns as soon as the batch ends; otherwise it wakes after 100 ms, which bounds how long a
    // signal goes unnoticed while no save is running.
    while (!observer.waitForEnd(std::chrono::milliseconds(100))) {
        if (const int signal = stopSignal()) {
            err << (showProgress ? "\n" : "") << "tarvo-cli: " << signalName(signal)
                << ": stopping: nothing new is submitted; the requests on their way finish, then the history is "
                   "saved and the table printed (a second signal ends at once)\n"
                << std::flush;
            if (session.stop()) stoppedBy = signal;  // not when the batch had just ended by itself
            break;
        }
        if (std::chrono::steady_clock::now() < nextTick) continue;
        // Advances from the planned time and not from now, so delays do not add up. After a save
        // that took 3 seconds, the missed ticks are made up on the following passes.
        nextTick += std::chrono::seconds(1);
        session.tick();
        // The order of the conditions matters: the save is attempted whenever a backup is due, and
        // savedMeanwhile, tested last, merely silences repeated messages.
        if (observer.takeBackupDue() && !session.saveHistory() && savedMeanwhile) {
            savedMeanwhile = false;  // said once; the next saves try again
            err << "tarvo-cli: " << session.historyFailure() << "\n";
        }
    }
    // Reached after a natural end as well as after a signal, where stop() was already called once.
    // The order counts and the final save below need a batch that no longer adds to them.
    session.stop();
    spend.orders = session.ledger().orders();
    spend.charged = session.ledger().charged();
    spend.after = balanceNow(api);
    printSpend(spend, err);
    if (!archive.flush() && !archive.failure().empty()) err << "tarvo-cli: " << archive.failure() << "\n";
    // This last save decides the exit status. A backup that failed during the batch does not count
    // against the run if this one succeeds.
    const bool saved = session.saveHistory();
    if (!saved) err << "tarvo-cli: " << session.historyFailure() << "\n";
    // After a signal the observer's text would merely repeat the stop, which is reported
    // separately below.
    const std::string failure = stoppedBy ? std::string() : observer.failure();
    if (!failure.empty()) err << "tarvo-cli: " << failure << "\n";
    int writeError = 0;
    const bool printed = printTable(table, out, &writeError);
    // A reader that closed the pipe early is not an error: the run goes on to the workbook and the
    // summary, and the exit status below treats it like a complete printout.
    if (!printed && writeError != EPIPE) {
        err << "tarvo-cli: the table could not be written to standard output (" << std::strerror(writeError) << ")"
            << (file.empty() ? std::string() : "; the results are in the history file " + file) << "\n";
    }
    // Evaluates to true without writing when no workbook was asked for. The workbook is written
    // even if printing failed, so one broken output does not cost the other.
    const bool exported =
        options.xlsxFile.empty() || writeWorkbook(table, ExportColumnFilter::textColumns(), options.xlsxFile, err);

    const std::map<std::string, int> unfinished = unfinishedOutcomes(table);
    if (!unfinished.empty()) {
        err << "tarvo-cli: records without a result from the service:\n";
        for (const auto& [outcome, count] : unfinished) err << "  " << count << "\t" << outcome << "\n";
    }
    if (stoppedBy) err << "tarvo-cli: stopped by " << signalName(stoppedBy) << "; run the same command again to go on\n";
    // The most serious outcome wins. A run stopped by SIGINT returns 130 if the history was saved,
    // but the status for an unsaved history if it was not, since results may then be lost.
    if (!saved) return kExitHistoryNotSaved;
    if (stoppedBy) return stoppedBySignalStatus(stoppedBy);
    // Unfinished records come before output errors: a caller sees that the command should be run
    // again even when the workbook or the printing failed too.
    if (!unfinished.empty() || !failure.empty()) return kExitUnfinished;
    return exported && (printed || writeError == EPIPE) ? kExitOk : kExitFailure;
}


}  // namespace tarvo::cli
