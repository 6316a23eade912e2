#pragma once
// Byte layout of one results-table row inside a history file: for each column, the text's
// length (4 bytes, little-endian), the text, a colour flag byte and, when set, the colour
// (4 bytes, little-endian).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"

namespace tarvo {

void appendHistoryCell(std::string_view text, std::optional<Colour> colour, std::string& out);
void encodeHistoryCells(const std::vector<std::string>& texts, const std::vector<std::optional<Colour>>& colours,
                        std::string& out);
// False when the bytes are damaged. With expectedColumns > 0 the row is padded or cut to that
// many columns; with 0 it keeps the stored count.
bool decodeHistoryCells(std::string_view bytes, std::size_t expectedColumns, std::vector<std::string>& texts,
                        std::vector<std::optional<Colour>>& colours);

}  // namespace tarvo
