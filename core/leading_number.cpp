/*
 * Reads a number from the start of free text by cutting characters off the front of a view: blanks
 * first, then a sign, then digits. The digits are rebuilt as plain ASCII in a separate string,
 * because full-width digits take three bytes and std::from_chars understands only ASCII.
 * leadingInt builds on leadingNumber, so both accept the same texts.
 */
#include "core/leading_number.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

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
        // The third byte carries the digit: EF BC 95 gives '0' + (0x95 - 0x90), which is '5'.
        digit = static_cast<char>('0' + (static_cast<unsigned char>(text[2]) - 0x90));
        length = 3;
        return true;
    }
    return false;
}

// Moves the run of digits from the front of text to the end of out. "12元" leaves "元" in text,
// appends "12" and returns 2.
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
        // A plus sign is dropped, not copied, since from_chars refuses one.
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::string integerPart;
    digits += takeDigits(text, integerPart);
    // ".5" becomes "0.5" here.
    number += integerPart.empty() ? "0" : integerPart;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        std::string fraction;
        digits += takeDigits(text, fraction);
        if (!fraction.empty())
            number += "." + fraction;
    }
    // A lone "-" would otherwise be parsed as "-0" and give negative zero.
    if (digits == 0)
        return 0.0;
    double value = 0.0;
    // A number outside the range of double leaves value at 0.0.
    std::from_chars(number.data(), number.data() + number.size(), value);
    return std::isfinite(value) ? value : 0.0;
}

int leadingInt(std::string_view text)
{
    const double value = std::trunc(leadingNumber(text));
    // The clamp comes before the cast, because converting an out-of-range double to int is
    // undefined.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace tarvo
