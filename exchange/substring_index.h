#pragma once
// An index of every substring made of the ASCII letters and digits of a growing collection of
// texts. Any other byte (blank, CR, LF, "-", "/", every byte of a non-ASCII character) ends a
// run, so a query for a letters-and-digits text is answered exactly as a substring search in
// the texts joined with any such separators would answer it. Comparisons are case-sensitive.
//
// The runs are kept as they are; for each query length asked so far the index holds a hash set
// of every substring of that length (built on the first query of that length, then kept up to
// date as texts are added). Pasted identifiers come in a handful of lengths (15, 12, 10), so a
// query is one hash lookup and adding a text costs a few insertions.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tarvo {

class SubstringIndex {
public:
    // Adds the letter-and-digit runs of the text.
    void add(std::string_view text);

    // True when the text occurs inside one of the added runs. The empty text is always found;
    // a text holding any byte outside [0-9A-Za-z] never is.
    bool contains(std::string_view text) const;

    // Reserves room for about this many more letters and digits (kept for callers; sets grow).
    void reserve(std::size_t characters);

    std::size_t entryCount() const;  // substrings held by the length sets
    std::size_t memoryBytes() const;  // an estimate

private:
    using LengthSet = std::unordered_set<std::string_view>;
    // More entries than this in all sets together and a new length is answered by a scan of the
    // runs instead, so that a paste of many different lengths cannot exhaust memory.
    static constexpr std::size_t kMaxEntries = 8'000'000;

    void insertSubstrings(LengthSet& set, std::size_t length, const std::string& run) const;
    bool scan(std::string_view text) const;

    std::deque<std::string> runs_;  // a deque never moves its elements: the views stay valid
    std::size_t longestRun_ = 0;
    std::size_t characters_ = 0;
    mutable std::unordered_map<std::size_t, LengthSet> sets_;
    mutable std::size_t entries_ = 0;
};

}  // namespace tarvo
