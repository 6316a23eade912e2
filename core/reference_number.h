#pragma once
// A reference number of an order, as the service issues it and 单号 keeps it: one or more ASCII
// digits. Any other text in 单号 is an outcome (a refusal, "may be charged", …), never polled.
#include <algorithm>
#include <string_view>

#include "core/ascii_digits.h"

namespace tarvo {

inline bool isReferenceNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isAsciiDigit(c); });
}

}  // namespace tarvo
