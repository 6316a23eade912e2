#include "exchange/substring_index.h"

#include <algorithm>
#include <array>
#include <bit>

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
    // A suffix automaton has at most 2n states and 3n edges; the usual figures are well below.
    states_.reserve(states_.size() + characters * 2);
    targets_.reserve(targets_.size() + characters * 3);
}

std::size_t SubstringIndex::memoryBytes() const {
    std::size_t bytes = states_.capacity() * sizeof(State) + targets_.capacity() * sizeof(std::uint32_t);
    for (const auto& list : freeChunks_) bytes += list.capacity() * sizeof(std::uint32_t);
    return bytes;
}

std::uint32_t SubstringIndex::transition(std::uint32_t state, std::uint8_t symbol) const {
    const std::uint64_t mask = states_[state].symbols;
    const std::uint64_t bit = std::uint64_t{1} << symbol;
    if ((mask & bit) == 0) return kNone;
    return targets_[states_[state].targetStart + static_cast<std::uint32_t>(std::popcount(mask & (bit - 1)))];
}

std::uint32_t SubstringIndex::allocateChunk(std::uint8_t sizeClass) {
    auto& list = freeChunks_[sizeClass];
    if (!list.empty()) {
        const std::uint32_t start = list.back();
        list.pop_back();
        return start;
    }
    const auto start = static_cast<std::uint32_t>(targets_.size());
    targets_.resize(targets_.size() + (std::size_t{1} << sizeClass));
    return start;
}

void SubstringIndex::insertEdge(std::uint32_t state, std::uint8_t symbol, std::uint32_t target) {
    const std::uint64_t mask = states_[state].symbols;
    const auto count = static_cast<std::uint32_t>(std::popcount(mask));
    const std::uint8_t oldClass = states_[state].chunkClass;
    if (oldClass == kNoChunk || count == (1u << oldClass)) {
        const auto newClass = static_cast<std::uint8_t>(oldClass == kNoChunk ? 0 : oldClass + 1);
        const std::uint32_t start = allocateChunk(newClass);
        if (oldClass != kNoChunk) {
            std::copy_n(targets_.begin() + states_[state].targetStart, count, targets_.begin() + start);
            freeChunks_[oldClass].push_back(states_[state].targetStart);
        }
        states_[state].targetStart = start;
        states_[state].chunkClass = newClass;
    }
    const std::uint64_t bit = std::uint64_t{1} << symbol;
    const auto rank = static_cast<std::uint32_t>(std::popcount(mask & (bit - 1)));
    const auto first = targets_.begin() + states_[state].targetStart;
    std::copy_backward(first + rank, first + count, first + count + 1);
    first[rank] = target;
    states_[state].symbols = mask | bit;
}

void SubstringIndex::setTransition(std::uint32_t state, std::uint8_t symbol, std::uint32_t target) {
    const std::uint64_t mask = states_[state].symbols;
    const std::uint64_t bit = std::uint64_t{1} << symbol;
    if ((mask & bit) == 0) {
        insertEdge(state, symbol, target);
        return;
    }
    targets_[states_[state].targetStart + static_cast<std::uint32_t>(std::popcount(mask & (bit - 1)))] = target;
}

std::uint32_t SubstringIndex::newState(std::uint32_t length) {
    State state;
    state.length = length;
    states_.push_back(state);
    return static_cast<std::uint32_t>(states_.size() - 1);
}

std::uint32_t SubstringIndex::cloneState(std::uint32_t from, std::uint32_t length) {
    const std::uint32_t clone = newState(length);
    states_[clone].link = states_[from].link;
    const std::uint64_t mask = states_[from].symbols;
    if (mask != 0) {
        const std::uint8_t sizeClass = states_[from].chunkClass;
        const std::uint32_t start = allocateChunk(sizeClass);
        std::copy_n(targets_.begin() + states_[from].targetStart, std::popcount(mask), targets_.begin() + start);
        states_[clone].symbols = mask;
        states_[clone].targetStart = start;
        states_[clone].chunkClass = sizeClass;
    }
    return clone;
}

// One step of the generalised online construction: appends the symbol to the text whose
// longest suffix ends in `last` and returns the state of the longer text.
std::uint32_t SubstringIndex::extend(std::uint32_t last, std::uint8_t symbol) {
    if (const std::uint32_t q = transition(last, symbol); q != kNone) {
        // The extended text already occurs: reuse its state, splitting it when it also stands
        // for longer texts.
        if (states_[q].length == states_[last].length + 1) return q;
        const std::uint32_t clone = cloneState(q, states_[last].length + 1);
        for (std::uint32_t p = last; p != kNone && transition(p, symbol) == q; p = states_[p].link) {
            setTransition(p, symbol, clone);
        }
        states_[q].link = clone;
        return clone;
    }
    const std::uint32_t current = newState(states_[last].length + 1);
    std::uint32_t p = last;
    while (p != kNone && transition(p, symbol) == kNone) {
        setTransition(p, symbol, current);
        p = states_[p].link;
    }
    if (p == kNone) {
        states_[current].link = 0;
        return current;
    }
    const std::uint32_t q = transition(p, symbol);
    if (states_[p].length + 1 == states_[q].length) {
        states_[current].link = q;
        return current;
    }
    const std::uint32_t clone = cloneState(q, states_[p].length + 1);
    for (; p != kNone && transition(p, symbol) == q; p = states_[p].link) setTransition(p, symbol, clone);
    states_[q].link = clone;
    states_[current].link = clone;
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
