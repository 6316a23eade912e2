/*
 * Cuts each added text into runs of ASCII letters and digits and answers substring queries from
 * hash sets, one set per query length. contains builds the set for a new length from the stored
 * runs, and add extends the sets that already exist, so both paths keep them equally complete. The
 * set keys are views into the stored runs, which therefore must not be changed or removed while a
 * set exists. Queries are const but may fill the mutable sets, so callers on several threads need
 * a lock of their own.
 */
#include "exchange/substring_index.h"

#include <algorithm>

namespace tarvo {

namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Slides a window over the run: "AB12" with length 3 gives "AB1" and "B12". The run must be the
// string held in runs_, never a temporary, because the set keeps views into it. Only new
// substrings raise entries_; repeats cost nothing.
void SubstringIndex::insertSubstrings(LengthSet& set, std::size_t length, const std::string& run) const {
    if (run.size() < length) return;
    const std::string_view view(run);
    for (std::size_t start = 0; start + length <= run.size(); ++start) {
        if (set.insert(view.substr(start, length)).second) ++entries_;
    }
}

void SubstringIndex::add(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && !isAlnum(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && isAlnum(text[pos])) ++pos;
        // Happens only when the text ends in separators; an empty run must not be stored.
        if (pos == start) continue;
        const std::string& run = runs_.emplace_back(text.substr(start, pos - start));
        longestRun_ = std::max(longestRun_, run.size());
        characters_ += run.size();
        // Only lengths already queried are extended here. Any other length is built later from
        // runs_, which already holds this run.
        for (auto& [length, set] : sets_) insertSubstrings(set, length, run);
    }
}

bool SubstringIndex::scan(std::string_view text) const {
    return std::any_of(runs_.begin(), runs_.end(),
                       [&](const std::string& run) { return run.find(text) != std::string::npos; });
}

bool SubstringIndex::contains(std::string_view text) const {
    if (text.empty()) return true;
    if (!std::all_of(text.begin(), text.end(), isAlnum)) return false;
    // Also keeps a hopeless length from getting a set of its own.
    if (text.size() > longestRun_) return false;
    auto found = sets_.find(text.size());
    if (found == sets_.end()) {
        std::size_t expected = 0;
        for (const auto& run : runs_) {
            // A run of 15 holds 15 - 12 + 1 = 4 substrings of length 12. The guard keeps the
            // unsigned subtraction from wrapping on shorter runs.
            if (run.size() >= text.size()) expected += run.size() - text.size() + 1;
        }
        // expected counts repeats too, so it is an upper bound on the new entries. No set is
        // stored on this path, so the next query of this length comes here again.
        if (entries_ + expected > kMaxEntries) return scan(text);
        LengthSet set;
        set.reserve(expected);
        for (const auto& run : runs_) insertSubstrings(set, text.size(), run);
        found = sets_.emplace(text.size(), std::move(set)).first;
    }
    return found->second.count(text) > 0;
}

void SubstringIndex::reserve(std::size_t) {}

std::size_t SubstringIndex::entryCount() const { return entries_; }

std::size_t SubstringIndex::memoryBytes() const {
    // Run texts plus, per set entry, one hash node (a view, a cached hash, a link) and a bucket.
    return characters_ + runs_.size() * sizeof(std::string) + entries_ * (sizeof(std::string_view) + 24);
}

}  // namespace tarvo
