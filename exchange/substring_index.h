#pragma once
// An index of every substring made of the ASCII letters and digits of a growing collection of
// texts: a generalised suffix automaton over the maximal runs of [0-9A-Za-z] in the texts.
// Any other byte (blank, CR, LF, "-", "/", every byte of a non-ASCII character) ends a run, so
// a query for a letters-and-digits text is answered exactly as a substring search in the texts
// joined with any such separators would answer it. Adding a text costs time linear in its
// length; a query costs time linear in the query's length. Comparisons are case-sensitive.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvo {

class SubstringIndex {
public:
    SubstringIndex();

    // Adds the letter-and-digit runs of the text.
    void add(std::string_view text);

    // True when the text occurs inside one of the added runs. The empty text is always found;
    // a text holding any byte outside [0-9A-Za-z] never is.
    bool contains(std::string_view text) const;

    // Reserves room for about this many more letters and digits.
    void reserve(std::size_t characters);

    std::size_t stateCount() const { return length_.size(); }
    std::size_t memoryBytes() const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::uint32_t transition(std::uint32_t state, std::uint8_t symbol) const;
    void setTransition(std::uint32_t state, std::uint8_t symbol, std::uint32_t target);
    std::uint32_t newState(std::uint32_t length);
    std::uint32_t cloneState(std::uint32_t from, std::uint32_t length);
    std::uint32_t extend(std::uint32_t last, std::uint8_t symbol);

    // States: length of the longest text reaching the state, suffix link, first outgoing edge.
    std::vector<std::uint32_t> length_;
    std::vector<std::uint32_t> link_;
    std::vector<std::uint32_t> firstEdge_;
    // Edges as singly linked lists per state (most states have one or two edges).
    std::vector<std::uint32_t> edgeTarget_;
    std::vector<std::uint32_t> edgeNext_;
    std::vector<std::uint8_t> edgeSymbol_;
};

}  // namespace tarvo
