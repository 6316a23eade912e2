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

    std::size_t stateCount() const { return states_.size(); }
    std::size_t memoryBytes() const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::uint32_t transition(std::uint32_t state, std::uint8_t symbol) const;
    void setTransition(std::uint32_t state, std::uint8_t symbol, std::uint32_t target);
    std::uint32_t newState(std::uint32_t length);
    std::uint32_t cloneState(std::uint32_t from, std::uint32_t length);
    std::uint32_t extend(std::uint32_t last, std::uint8_t symbol);

    static constexpr std::uint8_t kNoChunk = 0xFF;
    static constexpr int kChunkClasses = 7;  // 1, 2, 4, ... 64 edges; 62 symbols fit the last

    std::uint32_t allocateChunk(std::uint8_t sizeClass);
    void insertEdge(std::uint32_t state, std::uint8_t symbol, std::uint32_t target);

    // A state: the length of the longest text reaching it, its suffix link, and its edges: a
    // bit per symbol, and the targets in symbol order side by side in targets_, in a chunk of
    // 2^chunkClass slots from targetStart. A lookup is one bit test and a count of the lower
    // bits, whatever the number of edges; a chunk that fills up is replaced by one twice its
    // size and goes back to its free list. One state fits one cache line with room to spare.
    struct State {
        std::uint64_t symbols = 0;
        std::uint32_t length = 0;
        std::uint32_t link = kNone;
        std::uint32_t targetStart = 0;
        std::uint8_t chunkClass = kNoChunk;
    };
    std::vector<State> states_;
    std::vector<std::uint32_t> targets_;
    std::vector<std::uint32_t> freeChunks_[kChunkClasses];
};

}  // namespace tarvo
