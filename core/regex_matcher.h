#pragma once
// A compiled regular expression over one subject text, with ECMAScript-like syntax (PCRE2,
// JIT where available). Matching ignores case (as ECMAScript's non-unicode /i does) unless asked; multiline and global are on by
// default. Positions count from 0 in bytes of the UTF-8 subject; match and group indexes count from 1.
#include <memory>
#include <string>
#include <string_view>

namespace tarvo {

class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // Compiles the pattern and matches it over the subject. With quoteMarker every "#引号" in
    // the pattern stands for a double quote. False when the engine rejects the pattern or gives
    // up matching part-way (resource limits); there is no match collection then. Without
    // caseSensitive, letters match their other case, but nothing outside ASCII matches an
    // ASCII letter (U+212A KELVIN SIGN is no "k").
    bool execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                 bool multiline = true, bool global = true, bool quoteMarker = false);

    std::string pattern() const;
    std::string replaceAll(std::string_view replacement) const;  // $1-style group references
    int matchCount() const;
    std::string matchText(int index, int* position = nullptr) const;
    std::string groupText(int matchIndex, int groupIndex, int* position = nullptr) const;
    int groupCount() const;  // groups of the first match

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarvo
