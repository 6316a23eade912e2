/*
 * Turns doubles into rounded values and plain decimal text. Both formatters go through plainText,
 * which has std::to_chars pick the digits in scientific form, and expandScientific then places the
 * decimal point by hand. No state is kept between calls.
 */
#include "api/number_text.h"

#include <charconv>
#include <cmath>

namespace tarvo {

double roundHalfAwayFromZero(double value, int places)
{
    if (!std::isfinite(value))
        return 0.0;
    // The digits to keep are moved left of the point, so 1.005 to 2 places scales to
    // 100.49999999999999. That is within the tolerance of one half, so 100 becomes 101 and the
    // result is 1.01.
    const double scale = std::pow(10.0, places);
    const double scaled = std::fabs(value) * scale;
    // Scaling overflowed, so the value comes back unrounded.
    if (!std::isfinite(scaled))
        return value + 0.0;
    double whole = std::floor(scaled);
    if (scaled - whole >= 0.5 - 1e-12)
        whole += 1.0;
    const double magnitude = whole / scale;
    // Adding 0.0 turns a negative zero, as from -0.001 to 2 places, into plain zero.
    return (value < 0 ? -magnitude : magnitude) + 0.0;
}

namespace {

// Scientific text ("-1.2345e+20") written out as plain decimal text without trailing zeros.
std::string expandScientific(std::string_view text)
{
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view exponentText = text.substr(e + 1);
        // std::from_chars accepts a minus sign but not a plus sign.
        if (!exponentText.empty() && exponentText.front() == '+')
            exponentText.remove_prefix(1);
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    }
    std::string out = negative ? "-" : "";
    // Examples: 1.25e-03 has point -2 and gives 0.00125; 1.25e+01 has point 2 and gives 12.5;
    // 5e+02 has point 3 and is padded to 500.
    const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// An empty pack asks std::to_chars for the shortest digits that read back the same; one argument
// fixes the digits after the point.
template <typename... Precision>
std::string plainText(double value, Precision... precision)
{
    if (value == 0 || !std::isfinite(value))
        return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision...);
    if (result.ec != std::errc())
        return "0";
    return expandScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

}  // namespace

std::string formatSignificant13(double value)
{
    return plainText(value, 12);  // 13 significant digits: one before the point, 12 after
}

std::string plainDecimalText(double value)
{
    return plainText(value);
}

}  // namespace tarvo
