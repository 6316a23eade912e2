#pragma once
// Amounts of credit in exact decimal units: a whole number of thousandths (service prices have
// 3 decimals, balances 2), so sums and products never pick up floating-point drift. Read from
// the service's texts ("0.5", "12.345", "-3") and written back without trailing zeros.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromThousandths(std::int64_t thousandths) { return Money(thousandths); }

    // A decimal text: optional blanks and sign, digits, optionally "." and digits. Places beyond
    // the third are rounded, halves away from zero. nullopt for anything else (or a value too big).
    static std::optional<Money> parse(std::string_view text);

    constexpr std::int64_t thousandths() const { return value_; }
    constexpr bool isZero() const { return value_ == 0; }

    // "12.5", "0.125", "0", "-3": at most 3 decimals, no trailing zeros.
    std::string text() const;

    // How many items of `price` this amount pays for: none for a negative amount, as many as
    // `cap` for a free price.
    int covers(Money price, int cap) const;

    friend constexpr Money operator+(Money a, Money b) { return Money(a.value_ + b.value_); }
    friend constexpr Money operator-(Money a, Money b) { return Money(a.value_ - b.value_); }
    friend constexpr Money operator*(Money a, std::int64_t n) { return Money(a.value_ * n); }
    Money& operator+=(Money other) {
        value_ += other.value_;
        return *this;
    }
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    constexpr explicit Money(std::int64_t thousandths) : value_(thousandths) {}
    std::int64_t value_ = 0;
};

}  // namespace tarvo
