#include "engine/query_job.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include "api/answer_reader.h"
#include "archive/archived_result.h"
#include "core/html_strip.h"
#include "core/reference_number.h"
#include "engine/archive_history.h"
#include "engine/resume_rule.h"

namespace tarvo {

namespace {

constexpr std::string_view kDelayedService = "延时";
constexpr std::string_view kReplacedDevice = "已更换的设备";
constexpr std::string_view kWrongSerial = "序列号错误";
constexpr EntryMember kStatusAndCode[] = {{"SUCCESS", "STATUS"}, {"SUCCESS", "CODE"}};

}  // namespace

QueryJob::QueryJob(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
                   const BatchContext& batch, QueryPacing pacing)
    : table_(table), lock_(lock), progress_(progress), api_(api), batch_(batch), pacing_(pacing) {}

bool QueryJob::pause(std::int64_t ms) const { return !batch_.stop.waitFor(std::max<std::int64_t>(0, ms)); }

void QueryJob::finish() {
    if (counted_) return;
    counted_ = true;
    progress_.finishOne();
}

void QueryJob::run(int recordIndex) {
    const int row = recordIndex + 1;
    if (row > progress_.total()) return;
    counted_ = false;
    unsavedReference_.clear();
    try {
        runRecord(row);
    } catch (const std::exception& error) {
        fail(row, error.what());
    } catch (...) {
        fail(row, "unknown failure");
    }
}

// A record whose job failed never stays without an outcome: a reference number the service
// issued is kept (and the failure goes into 状态), otherwise the failure shows in 单号.
void QueryJob::fail(int row, const std::string& reason) {
    try {
        std::lock_guard guard(lock_);
        const std::string text = std::string(kJobErrorPrefix) + reason;
        if (!unsavedReference_.empty() && table_.cellText(row, col::kReference).empty()) {
            table_.setCellText(row, col::kReference, unsavedReference_);
        }
        if (isReferenceNumber(table_.cellText(row, col::kReference))) {
            table_.setCellText(row, col::kStatus, text);
        } else {
            table_.setCellText(row, col::kReference, text);
        }
    } catch (...) {
        // Out of memory while writing the text: the record is still counted below.
    }
    finish();
}

void QueryJob::runRecord(int row) {
    std::string identifier, status, referenceId;
    {
        std::lock_guard guard(lock_);
        identifier = table_.cellText(row, col::kIdentifier);
        status = table_.cellText(row, col::kStatus);
        referenceId = table_.cellText(row, col::kReference);
    }

    const ResumeStep step = resumeStep(referenceId, status);
    if (step == ResumeStep::Finished) {
        finish();
        return;
    }

    const bool newSubmission = step == ResumeStep::Submit;
    std::string unreadNumber;
    if (newSubmission && batch_.settings.lastSubmitRow >= 0 && row > batch_.settings.lastSubmitRow) {
        finish();  // left out of this batch: the balance pays only for the rows before it
        return;
    }
    if (newSubmission) {
        if (batch_.stop.isRaised()) return;  // stopped before anything was sent: left as it was
        // Until the answer is in the table, the file says the order may be charged: a process
        // killed meanwhile must not make the next run submit the identifier again. No mark in
        // the file, no submission: the batch stops instead, with the file's reason.
        if (batch_.journal && !batch_.journal->journal(row, identifier, kSubmitUnknownText, status)) {
            if (batch_.halt) {
                std::string reason = batch_.journal->journalFailure();
                if (reason.empty()) reason = "历史记录无法写入";
                batch_.halt(std::string(kMarkFailedPrefix) + reason + std::string(kMarkFailedAdvice));
            }
            return;
        }
        // An earlier outcome that proved no charge is cleared, so the record is submitted like a
        // new one.
        const std::string previous = referenceId;
        if (!previous.empty()) {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kReference, "");
        }
        referenceId = submitWithRetries(identifier, &unreadNumber);
        if (referenceId.empty()) {  // stopped before anything was sent: the record stays as it was
            if (!previous.empty()) {
                std::lock_guard guard(lock_);
                table_.setCellText(row, col::kReference, previous);
            }
            if (batch_.journal) batch_.journal->journal(row, identifier, previous, status);
            return;
        }
    }

    if (!isReferenceNumber(referenceId)) {
        {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kReference, referenceId);
        }
        if (newSubmission && batch_.journal) batch_.journal->journal(row, identifier, referenceId, status);
        if (newSubmission && batch_.ledger && !unreadNumber.empty()) {
            batch_.ledger->orderPlaced(identifier, unreadNumber);  // an order at the price, though not pollable
        } else if (newSubmission && batch_.ledger && referenceId != kSubmitUnknownText &&
                   referenceId != kSubmitNotSentText) {
            batch_.ledger->resultArrived(identifier, "", kArchiveSubmitRefused, referenceId);  // the service refused it
        }
        finish();
        return;
    }

    bool cursorMoved = false;
    if (newSubmission) unsavedReference_ = referenceId;
    {
        std::lock_guard guard(lock_);
        if (batch_.settings.cursorFollow.load() && row % 10 == 0) {
            cursorMoved = table_.setCursor(row, col::kId);
        }
        table_.setCellText(row, col::kReference, referenceId);
        table_.setCellText(row, col::kStatus, status::kPolling);
    }
    unsavedReference_.clear();
    if (cursorMoved && batch_.followCursor) batch_.followCursor(row);
    // The reference number goes with the next commit of the journal, together with the marks
    // and numbers of other workers; the first poll waits for it (see poll).
    std::unique_ptr<PendingJournal> referenceJournalled;
    if (newSubmission && batch_.journal) {
        referenceJournalled = batch_.journal->recordReferenceSoon(row, identifier, referenceId);
    }
    if (newSubmission && batch_.ledger) batch_.ledger->orderPlaced(identifier, referenceId);

    if (poll(row, referenceId, referenceJournalled) == PollEnd::Finished) {
        reportResult(row, identifier, referenceId);
        finish();
    }
}

// Hands a final answer of the service to the ledger: 完成 and 拒绝, and the device notes some
// services give instead of a status. Waiting for later or running out of polls is no answer.
void QueryJob::reportResult(int row, const std::string& identifier, const std::string& referenceId) {
    if (!batch_.ledger) return;
    std::string status, text;
    {
        std::lock_guard guard(lock_);
        status = table_.cellText(row, col::kStatus);
        if (status == status::kAwaitLater || status == status::kPollLimit) return;
        text = archivedResultText(table_, row);
    }
    batch_.ledger->resultArrived(identifier, referenceId, status, text);
}

// Only a submission that provably never reached the service is sent again (paced, bounded, and
// not after Stop). Anything that may have reached it ends the record with a text that says so:
// sending it again could pay for the identifier twice, and a service that refuses repeats within
// a minute would then hide the reference number of the paid order.
std::string QueryJob::submitWithRetries(const std::string& identifier, std::string* unreadNumber) {
    std::int64_t wait = std::max(0, pacing_.retryBaseMs);
    const int attempts = std::max(1, pacing_.submitAttempts);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (batch_.stop.isRaised()) return {};
        const SubmitOutcome outcome = api_.submit(identifier, batch_.settings.serviceId);
        switch (outcome.kind) {
        case SubmitKind::Reference:
        case SubmitKind::ListedRefusal: return outcome.text;
        case SubmitKind::UnlistedRefusal: return std::string(kRefusalPrefix) + outcome.text;
        case SubmitKind::AnswerUnknown:
            *unreadNumber = outcome.text;
            return std::string(kSubmitUnknownText);
        case SubmitKind::NotSent: break;
        }
        if (attempt == attempts) break;
        if (!pause(wait)) return {};
        wait = std::min<std::int64_t>(wait * 2, std::max<std::int64_t>(wait, pacing_.retryMaxMs));
    }
    return std::string(kSubmitNotSentText);
}

QueryJob::PollEnd QueryJob::poll(int row, const std::string& referenceId,
                                  std::unique_ptr<PendingJournal>& referenceJournalled) {
    int polls = 0;
    const std::int64_t intervalMs = std::max<std::int64_t>(0, batch_.settings.pollIntervalSeconds) * 1000;
    std::int64_t silentWait = std::max(0, pacing_.retryBaseMs);
    for (;;) {
        if (batch_.stop.isRaised()) return PollEnd::Stopped;
        ++polls;
        // The reference number is in the file before the first poll goes out: a process killed
        // from here on leaves the paid order's number in the history, to be polled by the next
        // run. Its commit is shared with whatever marks and numbers other workers wait for. It
        // also keeps the answer out of the row until then: a save in between could otherwise
        // store newer cells that the journal entry then overwrites with 查询中.
        if (referenceJournalled) {
            referenceJournalled->wait();
            referenceJournalled.reset();
        }
        FetchResult fetched = api_.resultAnswer(referenceId);
        if (fetched.tooLarge) {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kStatus, kResultTooLargeText);
            return PollEnd::Finished;
        }
        std::string answer = std::move(fetched.text);
        std::vector<std::string> statusAndCode = readEntryMembers(answer, kStatusAndCode);
        const std::string& st = statusAndCode[0];

        if (st == "2") {
            std::string code = std::move(statusAndCode[1]);
            std::string().swap(answer);  // the answer is not needed any more: only its CODE goes on
            writeResult(row, std::move(code));
            return PollEnd::Finished;
        }
        if (st == "1" || st == "4") {
            silentWait = std::max(0, pacing_.retryBaseMs);
            if (!pause(intervalMs)) return PollEnd::Stopped;
            continue;
        }
        if (st == "3") {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kStatus, status::kRejected);
            table_.setCellText(row, col::kFirstResult, stripHtml(answer));
            return PollEnd::Finished;
        }
        if (batch_.settings.serviceTime == kDelayedService) {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kStatus, status::kAwaitLater);
            return PollEnd::Finished;
        }
        if (answer.find(kReplacedDevice) != std::string::npos) {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kFirstResult, kReplacedDevice);
            return PollEnd::Finished;
        }
        if (answer.find(kWrongSerial) != std::string::npos) {
            std::lock_guard guard(lock_);
            table_.clearCell(row, col::kFirstResult);
            table_.setCellText(row, col::kFirstResult, kWrongSerial);
            return PollEnd::Finished;
        }
        if (polls >= batch_.settings.pollLimit) {
            std::lock_guard guard(lock_);
            table_.clearCell(row, col::kStatus);
            table_.setCellText(row, col::kStatus, status::kPollLimit);
            return PollEnd::Finished;
        }
        // An unknown status leaves the record polling and uncounted. An empty answer or one
        // without a status is fetched again after a growing wait, so that a short outage does
        // not use up the whole poll limit at once.
        if (!(st.empty() || answer.empty())) return PollEnd::NotCounted;
        if (!pause(silentWait)) return PollEnd::Stopped;
        silentWait = std::min<std::int64_t>(silentWait * 2, std::max<std::int64_t>(silentWait, pacing_.retryMaxMs));
    }
}

void QueryJob::writeResult(int row, std::string answerCode) {
    const ResultSpread spread = spreadResult(std::move(answerCode), batch_.settings.resultFieldNames);
    if (spread.paced && pacing_.fieldPauseMs > 0) {
        // Listed fields are written one at a time with a pause after each, which spaces one
        // record's table updates.
        for (const ResultCell& cell : spread.cells) {
            {
                std::lock_guard guard(lock_);
                writeCell(row, cell);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pacing_.fieldPauseMs));
        }
        std::lock_guard guard(lock_);
        table_.setCellText(row, col::kStatus, status::kDone);
        return;
    }
    std::lock_guard guard(lock_);
    for (const ResultCell& cell : spread.cells) writeCell(row, cell);
    table_.setCellText(row, col::kStatus, status::kDone);
}

void QueryJob::writeCell(int row, const ResultCell& cell) {
    table_.setCellText(row, cell.column, cell.text);
    if (cell.colour) table_.setTextColour(row, cell.column, *cell.colour);
}

}  // namespace tarvo
