#include "api/number_text.h"

#include <charconv>
#include <cmath>

namespace tarvo {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// The ASCII digit of an ASCII or full-width digit at the start of the text, with its length.
bool digitAt(std::string_view text, char& digit, std::size_t& length)
{
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        digit = text[0];
        length = 1;
        return true;
    }
    // U+FF10..U+FF19 are EF BC 90..99 in UTF-8.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBC &&
        static_cast<unsigned char>(text[2]) >= 0x90 && static_cast<unsigned char>(text[2]) <= 0x99) {
        digit = static_cast<char>('0' + (static_cast<unsigned char>(text[2]) - 0x90));
        length = 3;
        return true;
    }
    return false;
}

std::size_t takeDigits(std::string_view& text, std::string& out)
{
    std::size_t count = 0;
    char digit = 0;
    std::size_t length = 0;
    while (digitAt(text, digit, length)) {
        out += digit;
        text.remove_prefix(length);
        ++count;
    }
    return count;
}

}  // namespace

double roundHalfAwayFromZero(double value, int places)
{
    if (!std::isfinite(value))
        return 0.0;
    const double scale = std::pow(10.0, places);
    const double scaled = std::fabs(value) * scale;
    if (!std::isfinite(scaled))
        return value + 0.0;
    double whole = std::floor(scaled);
    if (scaled - whole >= 0.5 - 1e-12)
        whole += 1.0;
    const double magnitude = whole / scale;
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
        if (!exponentText.empty() && exponentText.front() == '+')
            exponentText.remove_prefix(1);
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    }
    std::string out = negative ? "-" : "";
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

double leadingNumber(std::string_view text)
{
    while (true) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        else if (text.starts_with(kIdeographicSpace))
            text.remove_prefix(kIdeographicSpace.size());
        else
            break;
    }
    std::string number;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        if (text.front() == '-')
            number += '-';
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::string integerPart;
    digits += takeDigits(text, integerPart);
    number += integerPart.empty() ? "0" : integerPart;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        std::string fraction;
        digits += takeDigits(text, fraction);
        if (!fraction.empty())
            number += "." + fraction;
    }
    if (digits == 0)
        return 0.0;
    double value = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace tarvo
