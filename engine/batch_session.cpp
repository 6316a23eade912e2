#include "engine/batch_session.h"

#include <algorithm>
#include <mutex>

#include "core/table_layout.h"
#include "engine/query_task.h"
#include "engine/resume_rule.h"

namespace tarvo {

Money servicePrice(const ServiceEntry& service) { return Money::parse(service.credit).value_or(Money()); }

std::string serviceDisplayName(const ServiceEntry& service) {
    return service.localName.empty() ? service.name : service.localName;
}

BatchSession::BatchSession(ResultTable& table, TableLock& lock, BatchProgress& progress)
    : table_(table), lock_(lock), progress_(progress) {
    BatchObserver& self = *this;
    runner_ = std::make_unique<BatchRunner>(table_, lock_, progress_, self,
                                            [this](int recordIndex, const BatchContext& batch) {
                                                if (task_) task_(recordIndex, batch);
                                            });
}

// The runner goes first: it stops a running batch and waits for its jobs, which journal into
// the history file; then the last write-through, then the file, then its lock.
BatchSession::~BatchSession() {
    runner_.reset();
    flusher_.stop();
    history_.reset();
    historyLock_.reset();
}

HistoryOpen BatchSession::openService(const ProgramFiles& files, const ServiceEntry& service,
                                      const std::vector<ServiceEntry>& services, bool useHistory) {
    HistoryOpen result;
    fieldText_ = service.info;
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
    historyLock_ = HistoryLock::acquire(*file, holderName_, &lockRefusal_);
    if (!historyLock_) {
        // Another writer: its file is shown as it is, read-only, and never set aside or written.
        readOnly_ = true;
        result.readOnly = true;
        result.lockRefusal = lockRefusal_;
        std::lock_guard guard(lock_);
        HistoryReadReport read;
        result.load.loaded = HistoryStore(*file, HistoryAccess::ReadOnly).load(table_, &read);
        result.load.keptRows = read.records;
        result.load.unreadableRows = read.lost;
        result.load.partialRows = read.partial;
        result.load.tailLost = read.tailLost;
        if (result.load.loaded) result.headerMatches = headerMatchesService(table_, service.info);
        return result;
    }
    history_ = std::make_unique<HistoryFile>(*file);
    result.load = history_->load(table_, lock_);
    if (result.load.loaded) {
        std::lock_guard guard(lock_);
        result.headerMatches = headerMatchesService(table_, service.info);
    }
    return result;
}

bool BatchSession::saveHistory() {
    if (readOnly_) return false;
    return !history_ || history_->save(table_, lock_);
}

std::string BatchSession::historyFailure() const {
    if (readOnly_) return lockRefusal_.windowMessage();
    return history_ ? history_->failure() : std::string();
}

bool BatchSession::startFresh(std::filesystem::path* movedTo) {
    if (movedTo) movedTo->clear();
    if (readOnly_) return false;
    if (history_ && !history_->setAside(movedTo)) return false;
    std::lock_guard guard(lock_);
    rebuildForService(table_, fieldText_);
    return true;
}

bool BatchSession::clearHistory() {
    if (readOnly_) return false;  // another program's file: neither deleted nor emptied here
    const bool removed = !history_ || history_->remove();
    std::lock_guard guard(lock_);
    rebuildForService(table_, fieldText_);
    return removed;
}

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
    if (request.pollIntervalSeconds > kMaxPollIntervalSeconds) {
        if (message) *message = std::string(kPollIntervalTooLongMessage);
        return std::nullopt;
    }
    BatchSettings settings;
    settings.resultFieldNames = resultFieldNames(service.info);
    settings.pollLimit = std::max(0, request.pollLimit);
    settings.pollIntervalSeconds = std::max(0, request.pollIntervalSeconds);
    settings.cursorFollow.store(request.cursorFollow);
    settings.threadCount = request.threads;
    settings.serviceId = service.id;
    settings.serviceTime = service.time;
    return settings;
}

BatchRunner::StartResult BatchSession::start(const ApiClient& api, const BatchSettings& settings, QueryPacing pacing) {
    if (runner_->isRunning()) return BatchRunner::StartResult::Busy;
    if (readOnly_) return BatchRunner::StartResult::HistoryInUse;
    int total = 0;
    {
        std::lock_guard guard(lock_);
        total = table_.rowCount() - 1;
    }
    ledger_.reset();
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
void BatchSession::stopped() {
    if (observer_) observer_->stopped();
}
void BatchSession::poolFailed(const std::string& message) {
    flusher_.stop();
    if (observer_) observer_->poolFailed(message);
}
void BatchSession::countersChanged(int done, int total) {
    if (observer_) observer_->countersChanged(done, total);
}
void BatchSession::cursorFollow(int row) {
    if (observer_) observer_->cursorFollow(row);
}
void BatchSession::backupDue() {
    if (observer_) observer_->backupDue();
}

}  // namespace tarvo
