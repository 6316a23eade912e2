/*
 * Converts between decimal text and a 64-bit count of thousandths without passing through floating
 * point. Parsing gathers whole part and fraction as separate integers, joins them and applies the
 * sign last; text() splits the magnitude the same way in reverse.
 */
#include "core/money.h"

#include <limits>

namespace tarvo {

namespace {

// Leaves room for the fraction and the rounding step: kMaxWhole * 1000 + 999 + 1 still fits in 64
// bits.
constexpr std::int64_t kMaxWhole = std::numeric_limits<std::int64_t>::max() / 1000 - 1;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<Money> Money::parse(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t whole = 0;
    std::size_t i = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (text[i] - '0');
        // Checked after each digit, so the next multiplication by 10 cannot overflow.
        if (whole > kMaxWhole) return std::nullopt;
    }
    std::int64_t fraction = 0;
    int places = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            if (places < 3) {
                fraction = fraction * 10 + (text[i] - '0');
                ++places;
            } else if (places == 3) {
                // Only the fourth place decides: "1.2345" gives 1234 + 1 = 1235. Raising places to
                // 4 makes the loop pass over later digits.
                roundUp = text[i] >= '5';
                ++places;
            }
        }
    }
    // Unlike leadingNumber, trailing text is refused. "5." and ".5" pass, "." does not.
    if (i != text.size() || digits == 0) return std::nullopt;
    // "12.5" has fraction 5 after one place and becomes 500.
    for (; places < 3; ++places) fraction *= 10;
    std::int64_t value = whole * 1000 + fraction + (roundUp ? 1 : 0);
    return Money(negative ? -value : value);
}

std::string Money::text() const {
    const bool negative = value_ < 0;
    // Negated as unsigned, because the lowest int64 value has no positive counterpart.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value_) : static_cast<std::uint64_t>(value_);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / 1000);
    std::uint64_t fraction = magnitude % 1000;
    if (fraction != 0) {
        std::string places = std::to_string(fraction);
        // 12050 thousandths leave the fraction 50, padded to "050" and then trimmed, giving
        // "12.05".
        places.insert(0, 3 - places.size(), '0');
        while (places.back() == '0') places.pop_back();
        out += "." + places;
    }
    return out;
}

int Money::covers(Money price, int cap) const {
    // Tested before the price, so a negative amount pays for nothing even when the price is free.
    if (value_ < 0) return 0;
    if (price.value_ <= 0) return cap;
    const std::int64_t count = value_ / price.value_;
    return count < cap ? static_cast<int>(count) : cap;
}

}  // namespace tarvo
