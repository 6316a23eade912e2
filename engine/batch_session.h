#pragma once
// One service's batches, the same for the window and tarvo-cli: the session owns the service's
// history file (HistoryFile), rebuilds the results table for the service and loads the file
// over it, checks what the operator typed, builds the frozen BatchSettings and runs the
// BatchRunner with the query job.
//
// One writer per history: opening a service takes its HistoryLock, held until another service is
// opened or the session ends. When another program holds it, the file is shown read-only: no
// batch starts, nothing is saved or deleted. While a batch runs, a HistoryFlusher writes what
// changed every second; its last save comes before the end of the batch is reported.
//
// Resuming a table is the query job's own rule (engine/resume_rule.h), so every front end
// resumes alike: a record whose 状态 is "完成" causes no request; one with a reference number in
// 单号 is polled again without a new submission; one whose 单号 is empty or holds an outcome that
// proves no charge (not sent, out of credit, …) is submitted (and paid for); any other outcome
// is left as it is. plan() counts these before a batch.
//
// The results archive follows the history (when the session has one):
// - Opening a history for writing gives the archive the orders of its rows that it lacks (the
//   archive commits a moment after the history, so a killed program can leave some out), and
//   completes unfinished ones whose row is finished: spent and find then agree with the service.
// - A history that lost rows when it was opened (damage: rows that could not be read, the end of
//   the file, or a file that could not be read at all) is marked in the archive. From then on
//   until the history is cleared on purpose, an identifier imported into the service whose order
//   the archive holds from before the loss (and after the last clear) comes back with that order
//   (restoreLostRecords) instead of being submitted and paid for again. The rows lost cannot be
//   named (they could not be read), so the rule waits for the identifiers to be imported, and an
//   order the operator cleared (清空, a fresh start that forgets) never comes back.
//
// Called from one controlling thread; the observer's calls come as BatchRunner describes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "archive/result_archive.h"
#include "api/service_list.h"
#include "core/history_file.h"
#include "core/history_lock.h"
#include "core/program_files.h"
#include "core/result_table.h"
#include "core/money.h"
#include "engine/batch_ledger.h"
#include "engine/batch_observer.h"
#include "engine/batch_runner.h"
#include "engine/history_flusher.h"
#include "engine/query_job.h"

namespace tarvo {

inline constexpr int kMaxPollIntervalSeconds = 86400;  // a day
inline constexpr std::string_view kPollIntervalTooLongMessage =
    "查询间隔最长86400秒（一天），请改小后再开始查询。";

// What the operator asked for, as typed (window fields, command-line options).
struct BatchRequest {
    int threads = 20;
    int pollLimit = 0;
    int pollIntervalSeconds = 0;
    bool cursorFollow = false;
};

// What a batch over the table would do with its records.
struct ResumePlan {
    int submit = 0;     // 单号 empty or an outcome that proves no charge: submitted (charged)
    int retry = 0;      // of those, the ones submitted again after such an outcome
    int poll = 0;       // 单号 holds a reference number, not finished: polled again, not charged
    int finished = 0;   // 状态 "完成": no request
    int outcome = 0;    // 单号 holds an outcome text: left as it is
};

// What a batch is about to cost: the records it will submit times the service's price.
struct ExpectedCharge {
    int rows = 0;
    Money price;
    Money total;
};

// The price of a service as its list entry gives it (CREDIT; 0 for a free service).
Money servicePrice(const ServiceEntry& service);
// The name shown for a service: its local name, or its name when it has none.
std::string serviceDisplayName(const ServiceEntry& service);

// What became of opening a service's history.
struct HistoryOpen {
    bool unsafeServiceId = false;  // the id cannot name a file: results are not kept in a file
    std::string caseTwinId;        // another service whose id differs only in case (it would share
                                   // the file on Windows): results are not kept in a file
    bool headerMatches = true;     // the loaded file has the service's result columns
    bool readOnly = false;         // another program writes the file (or it could not be locked):
                                   // shown, never written; lockRefusal says why
    HistoryLockRefusal lockRefusal;
    HistoryLoad load;
    ArchiveCatchUp archiveCatchUp;  // orders and results of the history the archive lacked
    bool lostRowsMarked = false;    // the history lost rows now: imports get them back from the archive

    // A sentence for the operator about the archive ("" when nothing needs saying).
    std::string archiveMessage() const;
};

// Rows an import got back from the archive instead of new rows (restoreLostRecords).
struct RestoredRecords {
    int finished = 0;  // with their result (完成, 拒绝)
    int polled = 0;    // with their reference number: polled again by the next batch, not paid for
    int total() const { return finished + polled; }
    // A sentence for the operator ("" when none came back).
    std::string message() const;
};

// What a fresh start does with the orders of the table it sets aside.
enum class FreshStart {
    ForgetOrders,  // the operator pays again for what is imported (like 清空)
    KeepOrders,    // rows the history lost keep coming back from the archive on import
};

class BatchSession : private BatchObserver {
public:
    BatchSession(ResultTable& table, TableLock& lock, BatchProgress& progress);
    ~BatchSession() override;
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;

    // Where the batch's reports go (set before the first start).
    void setObserver(BatchObserver* observer) { observer_ = observer; }
    // How this program names itself in a history's lock file ("tarvo-cli run", the window's
    // caption), so that a refused writer can tell the operator who holds the file.
    void setHolderName(std::string name) { holderName_ = std::move(name); }

    // Rebuilds the table for the service and loads its history file
    // (files.historyFile(id)) over it. Without an id, with an id that cannot name a
    // file, or with one that differs only in case from another of `services`, there is no file.
    HistoryOpen openService(const ProgramFiles& files, const ServiceEntry& service,
                            const std::vector<ServiceEntry>& services, bool useHistory = true);
    // The service's history file (null when there is none, or it is open read-only).
    HistoryFile* history() { return history_.get(); }
    // The open history is another program's (or could not be locked): why, for the operator.
    bool readOnly() const { return readOnly_; }
    const HistoryLockRefusal& lockRefusal() const { return lockRefusal_; }
    // Saves the table (rows changed since the last save). True when there is no file to save to.
    bool saveHistory();
    // The last save's failure, naming the file and the reason ("" after a good save).
    std::string historyFailure() const;
    // Keeps the current file aside (never deleted) and empties the table for the same service.
    bool startFresh(std::filesystem::path* movedTo, FreshStart kind = FreshStart::ForgetOrders);
    // "清空": deletes the file and empties the table.
    bool clearHistory();

    // For the rows from `firstRow` to the end that an import has just added (单号 and 状态 still
    // empty): an identifier whose row the history lost (see above) gets its archived order back,
    // so the next batch polls it or leaves it finished instead of paying for it again.
    RestoredRecords restoreLostRecords(int firstRow);
    // The same for a table the caller plans in before it becomes the session's (a fresh start
    // that keeps the orders); no lock is taken, no batch may run on it.
    RestoredRecords restoreLostRecords(ResultTable& table, int firstRow) const;

    static ResumePlan plan(const ResultTable& table);
    // plan(table).submit × price.
    static ExpectedCharge expectedCharge(const ResultTable& table, Money price);
    // The row of the `rows`-th record that plan() counts as to be submitted (-1 for none, the
    // last such row when there are fewer): a batch limited to it submits the first `rows` of them.
    static int lastRowOfFirstSubmissions(const ResultTable& table, int rows);

    // Where results are archived (null: nowhere); set before openService.
    void setArchive(ResultArchive* archive) {
        archive_ = archive;
        ledger_.setArchive(archive);
    }
    // Orders and results of the current (or last) batch.
    const BatchLedger& ledger() const { return ledger_; }

    // Checks the request: a negative interval or limit counts as 0; an interval above a day is
    // refused (nullopt, *message = kPollIntervalTooLongMessage).
    static std::optional<BatchSettings> settingsFor(const BatchRequest& request, const ServiceEntry& service,
                                                    std::string* message);

    // Starts a batch over every record with the query job, journalling reference numbers into
    // the history file and writing the rest through every second. Refused (HistoryInUse) while
    // the history is open read-only.
    BatchRunner::StartResult start(const ApiClient& api, const BatchSettings& settings, QueryPacing pacing = {});
    bool stop() { return runner_->stop(); }
    bool tick() { return runner_->tick(); }
    bool isRunning() const { return runner_->isRunning(); }
    BatchRunner& runner() { return *runner_; }

private:
    void started() override;
    void finished(bool stopped) override;
    void stopped() override;
    void poolFailed(const std::string& message) override;
    void countersChanged(int done, int total) override;
    void cursorFollow(int row) override;
    void backupDue() override;

    ResultTable& table_;
    TableLock& lock_;
    BatchProgress& progress_;
    BatchObserver* observer_ = nullptr;
    void followHistoryInArchive(std::int64_t written, HistoryOpen& result);
    RestoredRecords restoreInto(ResultTable& table, TableLock* lock, int firstRow) const;
    void markCleared();

    std::string fieldText_;  // the service's result field names (for an emptied table)
    std::string serviceId_;
    ResultArchive* archive_ = nullptr;
    std::string holderName_ = "Tarvo查询";
    std::unique_ptr<HistoryLock> historyLock_;
    bool readOnly_ = false;
    HistoryLockRefusal lockRefusal_;
    std::unique_ptr<HistoryFile> history_;
    HistoryFlusher flusher_{table_, lock_};
    BatchLedger ledger_;
    BatchRunner::Job task_;  // the query job of the current batch
    std::unique_ptr<BatchRunner> runner_;
};

}  // namespace tarvo
