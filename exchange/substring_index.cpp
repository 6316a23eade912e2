#include "exchange/substring_index.h"

#include <array>

namespace tarvo {

namespace {

constexpr std::uint8_t kSeparator = 0xFF;

// 0-9 -> 0..9, A-Z -> 10..35, a-z -> 36..61, everything else -> kSeparator.
constexpr std::array<std::uint8_t, 256> makeSymbols() {
    std::array<std::uint8_t, 256> table{};
    for (auto& s : table) s = kSeparator;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(10 + c - 'A');
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(36 + c - 'a');
    return table;
}
constexpr std::array<std::uint8_t, 256> kSymbols = makeSymbols();

std::uint8_t symbolOf(char c) { return kSymbols[static_cast<unsigned char>(c)]; }

}  // namespace

SubstringIndex::SubstringIndex() { newState(0); }

void SubstringIndex::reserve(std::size_t characters) {
    // A suffix automaton has at most 2n states and 3n edges; the usual figure is well below.
    const std::size_t states = length_.size() + characters * 2;
    const std::size_t edges = edgeTarget_.size() + characters * 2;
    length_.reserve(states);
    link_.reserve(states);
    firstEdge_.reserve(states);
    edgeTarget_.reserve(edges);
    edgeNext_.reserve(edges);
    edgeSymbol_.reserve(edges);
}

std::size_t SubstringIndex::memoryBytes() const {
    return length_.capacity() * sizeof(std::uint32_t) * 3 + edgeTarget_.capacity() * sizeof(std::uint32_t) * 2 +
           edgeSymbol_.capacity();
}

std::uint32_t SubstringIndex::transition(std::uint32_t state, std::uint8_t symbol) const {
    for (std::uint32_t e = firstEdge_[state]; e != kNone; e = edgeNext_[e]) {
        if (edgeSymbol_[e] == symbol) return edgeTarget_[e];
    }
    return kNone;
}

void SubstringIndex::setTransition(std::uint32_t state, std::uint8_t symbol, std::uint32_t target) {
    for (std::uint32_t e = firstEdge_[state]; e != kNone; e = edgeNext_[e]) {
        if (edgeSymbol_[e] == symbol) {
            edgeTarget_[e] = target;
            return;
        }
    }
    edgeTarget_.push_back(target);
    edgeNext_.push_back(firstEdge_[state]);
    edgeSymbol_.push_back(symbol);
    firstEdge_[state] = static_cast<std::uint32_t>(edgeTarget_.size() - 1);
}

std::uint32_t SubstringIndex::newState(std::uint32_t length) {
    length_.push_back(length);
    link_.push_back(kNone);
    firstEdge_.push_back(kNone);
    return static_cast<std::uint32_t>(length_.size() - 1);
}

std::uint32_t SubstringIndex::cloneState(std::uint32_t from, std::uint32_t length) {
    const std::uint32_t clone = newState(length);
    link_[clone] = link_[from];
    for (std::uint32_t e = firstEdge_[from]; e != kNone; e = edgeNext_[e]) {
        edgeTarget_.push_back(edgeTarget_[e]);
        edgeNext_.push_back(firstEdge_[clone]);
        edgeSymbol_.push_back(edgeSymbol_[e]);
        firstEdge_[clone] = static_cast<std::uint32_t>(edgeTarget_.size() - 1);
    }
    return clone;
}

// One step of the generalised online construction: appends the symbol to the text whose
// longest suffix ends in `last` and returns the state of the longer text.
std::uint32_t SubstringIndex::extend(std::uint32_t last, std::uint8_t symbol) {
    if (const std::uint32_t q = transition(last, symbol); q != kNone) {
        // The extended text already occurs: reuse its state, splitting it when it also stands
        // for longer texts.
        if (length_[q] == length_[last] + 1) return q;
        const std::uint32_t clone = cloneState(q, length_[last] + 1);
        for (std::uint32_t p = last; p != kNone && transition(p, symbol) == q; p = link_[p]) {
            setTransition(p, symbol, clone);
        }
        link_[q] = clone;
        return clone;
    }
    const std::uint32_t current = newState(length_[last] + 1);
    std::uint32_t p = last;
    while (p != kNone && transition(p, symbol) == kNone) {
        setTransition(p, symbol, current);
        p = link_[p];
    }
    if (p == kNone) {
        link_[current] = 0;
        return current;
    }
    const std::uint32_t q = transition(p, symbol);
    if (length_[p] + 1 == length_[q]) {
        link_[current] = q;
        return current;
    }
    const std::uint32_t clone = cloneState(q, length_[p] + 1);
    for (; p != kNone && transition(p, symbol) == q; p = link_[p]) setTransition(p, symbol, clone);
    link_[q] = clone;
    link_[current] = clone;
    return current;
}

void SubstringIndex::add(std::string_view text) {
    std::uint32_t last = 0;
    for (const char c : text) {
        const std::uint8_t symbol = symbolOf(c);
        last = symbol == kSeparator ? 0 : extend(last, symbol);
    }
}

bool SubstringIndex::contains(std::string_view text) const {
    std::uint32_t state = 0;
    for (const char c : text) {
        const std::uint8_t symbol = symbolOf(c);
        if (symbol == kSeparator) return false;
        state = transition(state, symbol);
        if (state == kNone) return false;
    }
    return true;
}

}  // namespace tarvo
