/*
 * Packs the cells of one table row into a flat byte string that stores no column count, so
 * decoding walks until the bytes run out and rejects a cell that is cut short.
 */
#include "core/history_blob.h"

#include <cstdint>

namespace tarvo {

namespace {

void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool getU32(std::string_view bytes, std::size_t& pos, std::uint32_t& value) {
    // pos must not exceed bytes.size(), or the unsigned difference wraps and the check passes.
    if (bytes.size() - pos < 4) return false;
    value = 0;
    // Without the unsigned char step, a byte of 0x80 or more would sign-extend where char is
    // signed. Bytes 2C 01 00 00 give 44 + 256 = 300.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
    pos += 4;
    return true;
}

}  // namespace

void appendHistoryCell(std::string_view text, std::optional<Colour> colour, std::string& out) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
    if (colour) {
        out.push_back(1);
        putU32(out, colour.value());
    } else {
        out.push_back(0);
    }
}

void encodeHistoryCells(const std::vector<std::string>& texts, const std::vector<std::optional<Colour>>& colours,
                        std::string& out) {
    for (std::size_t c = 0; c < texts.size(); ++c) {
        // When colours is shorter than texts, the remaining cells are stored uncoloured.
        appendHistoryCell(texts[c], c < colours.size() ? colours[c] : std::nullopt, out);
    }
}

// On false both lists keep what was read before the damage, and texts may be one longer than
// colours.
bool decodeHistoryCells(std::string_view bytes, std::size_t expectedColumns, std::vector<std::string>& texts,
                        std::vector<std::optional<Colour>>& colours) {
    texts.clear();
    colours.clear();
    texts.reserve(expectedColumns);
    colours.reserve(expectedColumns);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::uint32_t length = 0;
        // The extra 1 reserves the flag byte: a 3-byte text needs at least 4 bytes here.
        if (!getU32(bytes, pos, length) || bytes.size() - pos < static_cast<std::size_t>(length) + 1) return false;
        texts.emplace_back(bytes.substr(pos, length));
        pos += length;
        const char flag = bytes[pos++];
        if (flag == 1) {
            std::uint32_t colour = 0;
            if (!getU32(bytes, pos, colour)) return false;
            colours.emplace_back(colour);
        } else if (flag == 0) {
            colours.emplace_back(std::nullopt);
        } else {
            return false;
        }
    }
    if (expectedColumns > 0) {
        texts.resize(expectedColumns);
        colours.resize(expectedColumns);
    }
    return true;
}

}  // namespace tarvo
