#include "engine/resume_rule.h"

#include <algorithm>

#include "core/result_table.h"
#include "engine/query_job.h"

namespace tarvo {

namespace {

// The submit answers ApiClient translates whose service checks come before an order is taken:
// the account (user, key), the service id and the credit.
constexpr std::string_view kNoOrderRefusals[] = {"余额不足！", "无效的用户！", "Invalid API Key!", "网络ID的值无效！"};

bool isReferenceNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool provesNoCharge(std::string_view reference) {
    if (reference == kSubmitNotSentText) return true;
    return std::find(std::begin(kNoOrderRefusals), std::end(kNoOrderRefusals), reference) != std::end(kNoOrderRefusals);
}

ResumeStep resumeStep(std::string_view reference, std::string_view status) {
    if (status == status::kDone) return ResumeStep::Finished;
    if (reference.empty() || provesNoCharge(reference)) return ResumeStep::Submit;
    if (isReferenceNumber(reference)) return ResumeStep::Poll;
    return ResumeStep::Keep;
}

}  // namespace tarvo
