#pragma once
// Ignore-case matching as ECMAScript does it without the unicode flag: letters fold to their
// other case, but a character outside ASCII never matches an ASCII letter and no ASCII letter
// matches a character outside ASCII. PCRE2 (10.42) folds by Unicode case sets, where U+212A
// KELVIN SIGN goes with "k" and "K" and U+017F LONG S with "s" and "S"; those are the only
// sets that cross the ASCII border. The rewrite keeps the pattern's meaning under PCRE2's
// caseless option but matches those six characters (written as literals, escapes or inside a
// class) without case folding, giving the ASCII letters their other case explicitly.
#include <string>
#include <string_view>

namespace tarvo {

// The pattern to compile with PCRE2_CASELESS (and PCRE2_UTF, PCRE2_ALT_BSUX) instead of
// `pattern`. A pattern that names none of the six characters comes back unchanged.
std::string restrictCaseFoldingToAscii(std::string_view pattern);

}  // namespace tarvo
