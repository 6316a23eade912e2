/*
 * Carries one service's table from its history file through a batch and back. openService empties
 * the table, takes the lock, loads the file and brings the archive level with it. start then
 * builds the query job over the same table, file and ledger and gives it to the runner, whose
 * reports pass through the private observer methods here on their way to the owner. A refused lock
 * sets readOnly_, which blocks saving, clearing, fresh starts, restoring and new batches until a
 * service is opened again.
 */
#include "engine/batch_session.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "archive/archive_time.h"
#include "core/path_text.h"
#include "core/table_layout.h"
#include "engine/archive_history.h"
#include "engine/query_task.h"
#include "engine/resume_rule.h"

namespace tarvo {

// A credit text that does not parse gives a zero price, the same as a free service.
Money servicePrice(const ServiceEntry& service) { return Money::parse(service.credit).value_or(Money()); }

std::string serviceDisplayName(const ServiceEntry& service) {
    return service.localName.empty() ? service.name : service.localName;
}

namespace {

// When the history file (or its write-ahead log) was last written, in seconds since 1970: the
// latest time its rows' orders can have been placed. 0 when there is no file.
std::int64_t lastWritten(const std::filesystem::path& file) {
    std::int64_t latest = 0;
    // The newest writes can sit in the log alone while the main file keeps an older time, so the
    // later of the two counts.
    std::filesystem::path wal = file;
    wal += pathFromUtf8("-wal");
    for (const std::filesystem::path& path : {file, wal}) {
        std::error_code ec;
        const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, ec);
        if (ec) continue;
        // file_clock has an epoch of its own that differs between platforms; only after this
        // conversion does the count run from 1970.
        const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
        latest = std::max<std::int64_t>(latest, std::chrono::duration_cast<std::chrono::seconds>(since1970).count());
    }
    return latest;
}

}  // namespace

std::string HistoryOpen::archiveMessage() const {
    std::string text;
    if (archiveCatchUp.orders > 0) {
        text = "结果存档缺少历史记录中的" + std::to_string(archiveCatchUp.orders) +
               "个订单（程序上次可能未正常结束），已按历史记录补入存档，按订单时间计为历史记录最后写入的时间。";
    }
    if (lostRowsMarked) {
        text += "结果存档记有本服务以前的订单：丢失的行中的IMEI/序列号再次导入时，存档中有其订单的会恢复原单号和结果，"
                "不会重新提交扣费；存档中没有的才会作为新行提交。";
    }
    return text;
}

// With finished = 2 and polled = 3 the text opens with 5 and adds a clause for each; a count of
// zero drops its clause.
std::string RestoredRecords::message() const {
    if (total() == 0) return {};
    std::string text = std::to_string(total()) + "个IMEI/序列号的行曾在损坏的历史记录中丢失，已按结果存档恢复";
    if (finished > 0) text += "，" + std::to_string(finished) + "个带原结果";
    if (polled > 0) text += "，" + std::to_string(polled) + "个带原单号（开始查询时只重新获取结果）";
    return text + "，不会再次扣费。";
}

BatchSession::BatchSession(ResultTable& table, TableLock& lock, BatchProgress& progress)
    : table_(table), lock_(lock), progress_(progress) {
    // BatchObserver is a private base, so the conversion has to be made here, inside the class;
    // make_unique could not do it.
    BatchObserver& self = *this;
    // The runner keeps this one job for life. It looks up task_ at each call, so start() can put
    // in a new query job per batch without rebuilding the runner.
    runner_ = std::make_unique<BatchRunner>(table_, lock_, progress_, self,
                                            [this](int recordIndex, const BatchContext& batch) {
                                                if (task_) task_(recordIndex, batch);
                                            });
}

// The runner goes first: it stops a running batch and waits for its jobs, which journal into
// the history file; then the last write-through, then the file, then its lock.
BatchSession::~BatchSession() {
    // If a batch is still running, its end reports pass through this object to observer_, so the
    // owner's observer must outlive the session.
    runner_.reset();
    flusher_.stop();
    history_.reset();
    historyLock_.reset();
}

// Call this only between batches: the query job was given the raw history pointer that is dropped
// here, and it reports to the ledger whose service changes. Each early return leaves a usable
// result that says why no file is written.
HistoryOpen BatchSession::openService(const ProgramFiles& files, const ServiceEntry& service,
                                      const std::vector<ServiceEntry>& services, bool useHistory) {
    HistoryOpen result;
    fieldText_ = service.info;
    serviceId_ = service.id;
    ledger_.setService(service.id, serviceDisplayName(service), servicePrice(service));
    {
        std::lock_guard guard(lock_);
        rebuildForService(table_, service.info);
    }
    flusher_.stop();
    history_.reset();
    historyLock_.reset();
    readOnly_ = false;
    lockRefusal_ = {};
    if (!useHistory || service.id.empty()) return result;
    const std::optional<std::filesystem::path> file = files.historyFile(service.id);
    if (!file) {
        result.unsafeServiceId = true;
        return result;
    }
    if (const ServiceEntry* twin = historyCaseTwin(services, service.id)) {
        result.caseTwinId = twin->id;
        return result;
    }
    // Taken before the load, because loading may already rewrite the file or set it aside.
    historyLock_ = HistoryLock::acquire(*file, holderName_, &lockRefusal_);
    if (!historyLock_) {
        // Another writer: its file is shown as it is, read-only, and never set aside or written.
        readOnly_ = true;
        result.readOnly = true;
        result.lockRefusal = lockRefusal_;
        std::lock_guard guard(lock_);
        HistoryReadReport read;
        result.load.loaded = HistoryStore(*file, HistoryAccess::ReadOnly).load(table_, &read);
        // The report is copied into the same fields a writable load fills, so the owner reads one
        // structure in both modes.
        result.load.keptRows = read.records;
        result.load.unreadableRows = read.lost;
        result.load.partialRows = read.partial;
        result.load.tailLost = read.tailLost;
        if (result.load.loaded) result.headerMatches = headerMatchesService(table_, service.info);
        return result;
    }
    const std::int64_t written = lastWritten(*file);  // before the load, which may rewrite it
    history_ = std::make_unique<HistoryFile>(*file);
    history_->guardWith(historyLock_.get());  // nothing is written once the lock no longer holds the file
    result.load = history_->load(table_, lock_);
    if (result.load.loaded) {
        std::lock_guard guard(lock_);
        result.headerMatches = headerMatchesService(table_, service.info);
    }
    // Reached only with the lock held: a read-only opening never changes the archive.
    followHistoryInArchive(written, result);
    return result;
}

// The loss is marked before the catch-up: the orders the catch-up adds are the kept rows' own.
void BatchSession::followHistoryInArchive(std::int64_t written, HistoryOpen& result) {
    if (!archive_ || serviceId_.empty()) return;
    const HistoryLoad& load = result.load;
    // A file that did not load counts as lost only when it was set aside. On a first opening there
    // is no file, setAside is empty and nothing is marked. Partial rows alone are no loss either.
    const bool lostRows = load.unreadableRows > 0 || load.tailLost || (!load.loaded && !load.setAside.empty());
    if (lostRows) result.lostRowsMarked = archive_->markHistoryLoss(serviceId_);
    if (!load.loaded) return;
    std::vector<ArchivedResult> orders;
    std::vector<int> rows;
    {
        std::lock_guard guard(lock_);
        // rows runs parallel to orders: rows[i] is the table row that orders[i] came from. With no
        // file time (0) the orders are dated now.
        orders = historyOrders(table_, serviceId_, ledger_.price(), written != 0 ? written : archiveNow(), &rows);
    }
    // The result text is fetched through the callback, one row per lock, so the table is not held
    // during the archive's work. The row numbers stay right only while no rows are added or
    // removed in between.
    result.archiveCatchUp = archive_->catchUp(serviceId_, orders, [&](std::size_t i) {
        std::lock_guard guard(lock_);
        return archivedResultText(table_, rows[i]);
    });
}

void BatchSession::markCleared() {
    if (archive_ && !serviceId_.empty()) archive_->markHistoryCleared(serviceId_);
}

RestoredRecords BatchSession::restoreLostRecords(int firstRow) { return restoreInto(table_, &lock_, firstRow); }

RestoredRecords BatchSession::restoreLostRecords(ResultTable& table, int firstRow) const {
    return restoreInto(table, nullptr, firstRow);
}

// Works in two passes: collect the identifiers of new rows, then write the orders found. The
// archive is searched between them without the table lock, so the second pass tests each row again
// and leaves alone one that was filled meanwhile. An identifier standing in two new rows gets its
// order in both, and both are counted. A null lock means the table is the caller's own.
RestoredRecords BatchSession::restoreInto(ResultTable& table, TableLock* lock, int firstRow) const {
    RestoredRecords restored;
    if (!archive_ || serviceId_.empty() || readOnly_) return restored;
    const auto isNew = [&](int row) {
        return table.cellText(row, col::kReference).empty() && table.cellText(row, col::kStatus).empty();
    };
    std::vector<std::string> identifiers;
    {
        // A default unique_lock owns nothing, so the same code serves with and without a lock.
        std::unique_lock<TableLock> guard;
        if (lock) guard = std::unique_lock(*lock);
        // Row 0 is the header, so a firstRow of 0 or less starts at 1.
        for (int row = std::max(1, firstRow); row < table.rowCount(); ++row) {
            if (isNew(row)) identifiers.push_back(table.cellText(row, col::kIdentifier));
        }
    }
    if (identifiers.empty()) return restored;
    const std::map<std::string, ArchivedResult> orders = archive_->lostOrders(serviceId_, identifiers);
    if (orders.empty()) return restored;
    std::unique_lock<TableLock> guard;
    if (lock) guard = std::unique_lock(*lock);
    for (int row = std::max(1, firstRow); row < table.rowCount(); ++row) {
        if (!isNew(row)) continue;
        const auto order = orders.find(table.cellText(row, col::kIdentifier));
        if (order == orders.end()) continue;
        restoreOrder(table, row, order->second);
        ++(order->second.finished() ? restored.finished : restored.polled);
    }
    return restored;
}

bool BatchSession::saveHistory() {
    // Tested first because history_ is null in this state too, and a null history_ by itself
    // counts as a successful save.
    if (readOnly_) return false;
    return !history_ || history_->save(table_, lock_);
}

std::string BatchSession::historyFailure() const {
    if (readOnly_) return lockRefusal_.windowMessage();
    return history_ ? history_->failure() : std::string();
}

// The file must be out of the way before anything else changes: when setAside fails, the table and
// the archive stay as they were. movedTo is emptied first, so a refusal leaves no old path in it.
bool BatchSession::startFresh(std::filesystem::path* movedTo, FreshStart kind) {
    if (movedTo) movedTo->clear();
    if (readOnly_) return false;
    if (history_ && !history_->setAside(movedTo)) return false;
    if (kind == FreshStart::ForgetOrders) markCleared();
    std::lock_guard guard(lock_);
    rebuildForService(table_, fieldText_);
    return true;
}

bool BatchSession::clearHistory() {
    if (readOnly_) return false;  // another program's file: neither deleted nor emptied here
    // Unlike in startFresh, a failed delete does not end the call: the orders are still marked as
    // cleared and the table emptied, and the return value tells of the file.
    const bool removed = !history_ || history_->remove();
    markCleared();
    std::lock_guard guard(lock_);
    rebuildForService(table_, fieldText_);
    return removed;
}

// retry is a part of submit, not a group beside it: three empty rows and one outcome that proves
// no charge give submit = 4 and retry = 1.
ResumePlan BatchSession::plan(const ResultTable& table) {
    ResumePlan plan;
    for (int row = 1; row < table.rowCount(); ++row) {
        const std::string reference = table.cellText(row, col::kReference);
        switch (resumeStep(reference, table.cellText(row, col::kStatus))) {
        case ResumeStep::Finished: ++plan.finished; break;
        case ResumeStep::Poll: ++plan.poll; break;
        case ResumeStep::Keep: ++plan.outcome; break;
        case ResumeStep::Submit:
            ++plan.submit;
            if (!reference.empty()) ++plan.retry;
            break;
        }
    }
    return plan;
}

ExpectedCharge BatchSession::expectedCharge(const ResultTable& table, Money price) {
    ExpectedCharge charge;
    charge.rows = plan(table).submit;
    charge.price = price;
    charge.total = price * charge.rows;
    return charge;
}

// With row 1 finished, row 2 to submit, row 3 to poll and row 4 to submit, rows = 2 gives 4, and
// so does rows = 3. A batch limited to 4 records therefore also polls row 3. rows = 0 gives -1.
int BatchSession::lastRowOfFirstSubmissions(const ResultTable& table, int rows) {
    int last = -1;
    for (int row = 1; row < table.rowCount() && rows > 0; ++row) {
        if (resumeStep(table.cellText(row, col::kReference), table.cellText(row, col::kStatus)) != ResumeStep::Submit) {
            continue;
        }
        last = row;
        --rows;
    }
    return last;
}

std::optional<BatchSettings> BatchSession::settingsFor(const BatchRequest& request, const ServiceEntry& service,
                                                       std::string* message) {
    // 86400 passes and 86401 is refused. A negative interval passes here and becomes 0 below.
    if (request.pollIntervalSeconds > kMaxPollIntervalSeconds) {
        if (message) *message = std::string(kPollIntervalTooLongMessage);
        return std::nullopt;
    }
    BatchSettings settings;
    settings.resultFieldNames = resultFieldNames(service.info);
    settings.pollLimit = std::max(0, request.pollLimit);
    settings.pollIntervalSeconds = std::max(0, request.pollIntervalSeconds);
    settings.cursorFollow.store(request.cursorFollow);
    // Taken as typed: the runner brings it between 1 and the number of records.
    settings.threadCount = request.threads;
    settings.serviceId = service.id;
    settings.serviceTime = service.time;
    return settings;
}

BatchRunner::StartResult BatchSession::start(const ApiClient& api, const BatchSettings& settings, QueryPacing pacing) {
    // Must come before the ledger and task_ are touched, since a running batch is still using
    // both.
    if (runner_->isRunning()) return BatchRunner::StartResult::Busy;
    if (readOnly_) return BatchRunner::StartResult::HistoryInUse;
    int total = 0;
    {
        // The guard ends before runner_->start, which locks the table again for its own count.
        std::lock_guard guard(lock_);
        total = table_.rowCount() - 1;
    }
    ledger_.reset();
    // Without a history file the job gets a null journal. The ledger and the task are in place
    // before the runner can start a thread that uses them.
    task_ = makeQueryTask(table_, lock_, progress_, api, history_.get(), pacing, &ledger_);
    return runner_->start(total, settings);
}

// The write-through runs from the start of a batch (reported before its runner thread exists,
// and after the previous batch's end report) to its end. The end of a batch is reported after
// the last write-through: when the owner hears of it, the file already holds every result.
void BatchSession::started() {
    if (history_) flusher_.start(*history_);
    if (observer_) observer_->started();
}
void BatchSession::finished(bool stopped) {
    flusher_.stop();
    if (observer_) observer_->finished(stopped);
}
// The flusher keeps running here, because jobs under way still finish their records after a stop;
// finished(true) ends it.
void BatchSession::stopped() {
    if (observer_) observer_->stopped();
}
void BatchSession::poolFailed(const std::string& message) {
    // Also needed when no job ever ran: started() comes before the runner thread is created, so
    // the flusher may be running already.
    flusher_.stop();
    if (observer_) observer_->poolFailed(message);
}
// This and cursorFollow arrive on worker threads and read observer_ without a lock, so the
// observer must not be exchanged during a batch.
void BatchSession::countersChanged(int done, int total) {
    if (observer_) observer_->countersChanged(done, total);
}
void BatchSession::cursorFollow(int row) {
    if (observer_) observer_->cursorFollow(row);
}
// Only passed on: the session saves nothing itself here.
void BatchSession::backupDue() {
    if (observer_) observer_->backupDue();
}

}  // namespace tarvo
