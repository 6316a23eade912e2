#pragma once
// The one rule for what a batch does with a record, used by the query job itself and by the
// counts the window and tarvo-cli show before a batch, so that both front ends resume alike.
//
// A record is submitted (and paid for) only when nothing says it may already have been: its 单号
// is empty, or holds an outcome that proves no order was made. Those outcomes are the
// submission that never left the program (no connection) and the refusals the service gives
// before it takes an order: out of credit, wrong user, wrong key, unknown service. Every other
// text in 单号 stays as it is: "may be charged" marks, "串号错误或已提交" (the identifier may
// have been submitted and paid before), refusals the program does not know, failures inside
// the program.
#include <string_view>

namespace tarvo {

enum class ResumeStep {
    Finished,  // 状态 "完成": no request
    Poll,      // 单号 holds a reference number: polled again, no new submission
    Submit,    // 单号 empty, or an outcome that proves no charge: submitted
    Keep,      // 单号 holds any other outcome: left as it is
};

ResumeStep resumeStep(std::string_view reference, std::string_view status);

// True for the 单号 texts that prove the submission made no order (see above).
bool provesNoCharge(std::string_view reference);

}  // namespace tarvo
