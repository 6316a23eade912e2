#pragma once
// Numbers as the program shows them: rounded with halves away from zero and written with at
// most 13 significant digits and no trailing zeros (like printf's %.13g, independent of the
// C locale, but always as plain decimal text, never with an exponent). Reading numbers is
// core/leading_number.h.
#include <string>
#include <string_view>

namespace tarvo {

// Rounds to the given decimal places, halves away from zero. A scaled fraction within 1e-12
// below one half counts as the half, so 12.345 (stored as 12.34499...) rounds to 12.35.
// A non-finite value gives 0; the result is never negative zero.
double roundHalfAwayFromZero(double value, int places);

// %.13g digits in plain decimal: 100 -> "100", 12.5 -> "12.5", 0.1 -> "0.1", 1e21 ->
// "1000000000000000000000", 0.00001 -> "0.00001"; -0 -> "0".
std::string formatSignificant13(double value);

// The shortest digits that read back as the same double, as plain decimal text (no exponent):
// 0.0005 -> "0.0005", 1e21 -> "1000000000000000000000", 1.5e300 -> "15" and 299 zeros; -0 and
// non-finite values -> "0".
std::string plainDecimalText(double value);

}  // namespace tarvo
