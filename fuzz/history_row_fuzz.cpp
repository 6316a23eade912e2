// Decodes the input as one stored row of a history file (a damaged file is real input), with
// the stored column count and with a table's count, and checks that a decoded row encodes and
// decodes again to the same cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the table's column count (0: keep the stored count).
    const std::size_t expected = data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> texts;
    std::vector<std::optional<tarvo::Colour>> colours;
    if (!tarvo::decodeHistoryCells(bytes, expected, texts, colours)) return 0;
    if (texts.size() != colours.size()) std::abort();
    if (expected > 0 && texts.size() != expected) std::abort();
    std::string encoded;
    tarvo::encodeHistoryCells(texts, colours, encoded);
    std::vector<std::string> againTexts;
    std::vector<std::optional<tarvo::Colour>> againColours;
    if (!tarvo::decodeHistoryCells(encoded, 0, againTexts, againColours)) std::abort();
    if (againTexts != texts || againColours != colours) std::abort();
    if (expected == 0 && encoded != bytes) std::abort();  // the stored layout has one spelling
    return 0;
}
