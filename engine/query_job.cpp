#include "engine/query_job.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "api/api_client.h"
#include "api/json_document.h"
#include "core/regex_matcher.h"
#include "engine/result_text.h"

namespace tarvo {

namespace {

constexpr std::string_view kColourCodePattern = "#([a-fA-F\\d]{6}|[a-fA-F\\d]{3})";
constexpr std::string_view kResultField = "结果";
constexpr std::string_view kDelayedService = "延时";
constexpr std::string_view kReplacedDevice = "已更换的设备";
constexpr std::string_view kWrongSerial = "序列号错误";

bool isDigitsOnly(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Replaces every occurrence of `what` (ASCII letters compared without regard to case).
std::string replaceIgnoringCase(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool hit = i + what.size() <= text.size();
        for (std::size_t k = 0; hit && k < what.size(); ++k) hit = asciiLower(text[i + k]) == asciiLower(what[k]);
        if (hit && !what.empty()) {
            out += with;
            i += what.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

Colour colourFromName(const std::string& text) {
    if (text == "green") return kGreen;
    if (text == "red") return kRed;
    return ResultText::colourFromText(text);
}

}  // namespace

QueryJob::QueryJob(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
                   const BatchSettings& batch, QueryJobHooks hooks, QueryPacing pacing)
    : table_(table),
      lock_(lock),
      progress_(progress),
      api_(api),
      batch_(batch),
      hooks_(std::move(hooks)),
      pacing_(pacing) {}

bool QueryJob::isStopping() { return hooks_.stopRequested && hooks_.stopRequested(); }

void QueryJob::finish() { progress_.finishOne(); }

void QueryJob::reportCounters() {
    if (!hooks_.countersChanged) return;
    std::lock_guard guard(lock_);
    hooks_.countersChanged(progress_.done(), progress_.total());
}

void QueryJob::run(int recordIndex) {
    const int row = recordIndex + 1;
    if (row > progress_.total()) return;

    std::string identifier, status, referenceId;
    {
        std::lock_guard guard(lock_);
        identifier = table_.cellText(row, col::kIdentifier);
        status = table_.cellText(row, col::kStatus);
        referenceId = table_.cellText(row, col::kReference);
    }

    if (status == status::kDone) {
        finish();
        reportCounters();
        return;
    }

    const bool newSubmission = referenceId.empty();
    if (newSubmission) {
        referenceId = submitWithRetries(identifier);
        if (referenceId.empty()) {  // stopped while waiting to retry: the record stays as it was
            reportCounters();
            return;
        }
    }

    if (!isDigitsOnly(referenceId)) {
        {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kReference, referenceId);
        }
        finish();
        reportCounters();
        return;
    }

    bool cursorMoved = false;
    {
        std::lock_guard guard(lock_);
        if (batch_.cursorFollow.load() && row % 10 == 0) {
            cursorMoved = table_.setCursor(row, col::kId);
        }
        table_.setCellText(row, col::kReference, referenceId);
        table_.setCellText(row, col::kStatus, status::kPolling);
    }
    if (cursorMoved && hooks_.cursorMoved) hooks_.cursorMoved(row);
    if (newSubmission && hooks_.referenceAssigned) hooks_.referenceAssigned(row, identifier, referenceId);

    if (poll(row, referenceId) == PollEnd::Finished) finish();
    reportCounters();
}

std::string QueryJob::submitWithRetries(const std::string& identifier) {
    // An empty answer means the service could not be reached or said nothing we understand.
    // Retries are paced (growing waits) and bounded so that a lasting failure cannot hold a
    // worker, Stop or the end of the batch, nor hammer the service.
    int wait = std::max(0, pacing_.retryBaseMs);
    const int attempts = std::max(1, pacing_.submitAttempts);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (isStopping()) return {};
        std::string answer = api_.submit(identifier, batch_.serviceId);
        if (!answer.empty()) return answer;
        if (attempt == attempts) break;
        if (hooks_.pause && !hooks_.pause(wait)) return {};
        wait = std::min(wait * 2, std::max(wait, pacing_.retryMaxMs));
    }
    return std::string(kSubmitNoAnswerText);
}

QueryJob::PollEnd QueryJob::poll(int row, const std::string& referenceId) {
    JsonDocument document;
    int polls = 0;
    for (;;) {
        if (isStopping()) return PollEnd::Stopped;
        ++polls;
        const std::string answer = api_.result(referenceId);
        document.clear();
        document.load(answer);
        const std::string st = document.text("//SUCCESS[1].STATUS");

        if (st == "2") {
            writeResult(row, document.text("//SUCCESS[1].CODE"));
            return PollEnd::Finished;
        }
        if (st == "1" || st == "4") {
            if (hooks_.pause && !hooks_.pause(batch_.pollIntervalSeconds * 1000)) return PollEnd::Stopped;
            continue;
        }
        if (st == "3") {
            std::lock_guard guard(lock_);
            table_.setCellText(row, col::kStatus, status::kRejected);
            table_.setCellText(row, col::kFirstResult, ResultText::stripHtml(answer));
            return PollEnd::Finished;
        }
        if (batch_.serviceTime == kDelayedService) {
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
        if (polls >= batch_.pollLimit) {
            std::lock_guard guard(lock_);
            table_.clearCell(row, col::kStatus);
            table_.setCellText(row, col::kStatus, status::kPollLimit);
            return PollEnd::Finished;
        }
        // No usable status yet: poll again at once while the answer is empty or has no status;
        // an unknown status leaves the record polling and uncounted.
        if (!(st.empty() || answer.empty())) return PollEnd::NotCounted;
    }
}

void QueryJob::writeResult(int row, const std::string& answerCode) {
    std::string code = ResultText::unescape(answerCode);
    code = replaceIgnoringCase(code, "Result:", "<br>");
    code = ResultText::normaliseSeparators(code);
    const std::string raw = code;
    const std::string fields = ResultText::toFieldObject(code);

    JsonDocument document;
    if (!document.load(fields)) {
        std::lock_guard guard(lock_);
        table_.setCellText(row, col::kFirstResult, ResultText::stripTags(fields));
        table_.setCellText(row, col::kStatus, status::kDone);
        return;
    }

    // A service without field names has the single column "结果", which shows the whole result
    // (without the per-field pause: the service lists no fields to space out).
    static const std::vector<std::string> kResultOnly{std::string(kResultField)};
    const bool listedFields = !batch_.resultFieldNames.empty();
    const auto& names = listedFields ? batch_.resultFieldNames : kResultOnly;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        const int column = static_cast<int>(k) + col::kFirstResult;
        const std::string value = document.text("//" + name);
        const std::string colourText = document.text("//" + name + "颜色");
        std::optional<Colour> codeColour;
        std::string shown = value;
        if (name == kResultField) {
            if (raw.find("green") != std::string::npos) codeColour = kGreen;
            if (raw.find("red") != std::string::npos) codeColour = kRed;
            // One matcher per worker thread keeps the compiled (JIT) pattern: compiling it for
            // every record maps and unmaps executable memory, which stalls every thread.
            thread_local RegexMatcher matcher;
            if (matcher.execute(kColourCodePattern, raw, false, true, true, true) && matcher.matchCount() == 1) {
                codeColour = ResultText::colourFromText(matcher.matchText(1));
            }
            shown = ResultText::stripTags(raw);
        }
        {
            std::lock_guard guard(lock_);
            table_.setCellText(row, column, value);
            if (!colourText.empty()) table_.setTextColour(row, column, colourFromName(colourText));
            if (codeColour) table_.setTextColour(row, column, *codeColour);
            if (name == kResultField) table_.setCellText(row, column, shown);
        }
        if (listedFields && pacing_.fieldPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pacing_.fieldPauseMs));
    }
    std::lock_guard guard(lock_);
    table_.setCellText(row, col::kStatus, status::kDone);
}

}  // namespace tarvo
