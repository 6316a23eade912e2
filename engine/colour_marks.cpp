/*
 * The constructor does all the searching: it hashes the lower-cased names, then walks backwards
 * from each occurrence of the prefix, growing a hash by one character per step and looking it up.
 * valueStart() only reads what was stored. Folding changes no lengths, so positions in the lowered
 * copy hold for the original text.
 */
#include "engine/colour_marks.h"

#include <algorithm>

namespace tarvo {

namespace {

constexpr std::uint64_t kBase = 1000003;

unsigned char fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(fold(c));
    return out;
}

std::uint64_t hashOf(std::string_view lowerText) {
    std::uint64_t hash = 0;
    // Wraps modulo 2^64; the + 1 makes a zero byte change the hash too.
    for (char c : lowerText) hash = hash * kBase + static_cast<unsigned char>(c) + 1;
    return hash;
}

}  // namespace

ColourMarks::ColourMarks(std::string_view text, std::string_view prefix, const std::vector<std::string>& names)
    : prefixLength_(prefix.size()) {
    const std::string lowerText = lowered(text);
    const std::string lowerPrefix = lowered(prefix);
    std::unordered_multimap<std::uint64_t, std::string> wanted;
    std::size_t longest = 0;
    for (const std::string& name : names) {
        if (name.empty() || name.find(':') != std::string::npos) continue;
        std::string key = lowered(name);
        longest = std::max(longest, key.size());
        // std::move is only a cast here, so hashOf still reads the intact key.
        wanted.emplace(hashOf(key), std::move(key));
    }
    std::size_t searchFrom = 0;
    while (!lowerPrefix.empty()) {
        const std::size_t at = lowerText.find(lowerPrefix, searchFrom);
        if (at == std::string::npos) break;
        if (firstPrefix_ == std::string::npos) firstPrefix_ = at + prefixLength_;
        // The stretch before `at` back to the previous ":"; names hold no ":".
        const std::size_t colon = at == 0 ? std::string::npos : lowerText.rfind(':', at - 1);
        const std::size_t stretchBegin = colon == std::string::npos ? 0 : colon + 1;
        std::uint64_t hash = 0;
        std::uint64_t weight = 1;
        for (std::size_t length = 1; length <= at - stretchBegin && length <= longest; ++length) {
            const unsigned char c = static_cast<unsigned char>(lowerText[at - length]);
            // Prepends c and matches hashOf: for "ab", b gives b+1, then a adds (a+1) * kBase.
            hash += (static_cast<std::uint64_t>(c) + 1) * weight;
            weight *= kBase;
            const auto range = wanted.equal_range(hash);
            for (auto it = range.first; it != range.second; ++it) {
                const std::string& key = it->second;
                // Positions come in ascending order, so the entry already stored is the earliest
                // and must stay.
                if (key.size() != length || first_.count(key) != 0) continue;
                // Equal hashes do not prove equal text, so the characters decide.
                if (std::string_view(lowerText).substr(at - length, length) == key) first_.emplace(key, at + prefixLength_);
            }
        }
        // Advancing by one also finds an occurrence that overlaps this one.
        searchFrom = at + 1;
    }
}

std::size_t ColourMarks::valueStart(std::string_view name) const {
    if (name.empty()) return firstPrefix_;
    const auto found = first_.find(lowered(name));
    return found == first_.end() ? std::string::npos : found->second;
}

}  // namespace tarvo
