// Runs every result-text operation on the input; none may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/json_document.h"
#include "core/html_strip.h"
#include "engine/result_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = ResultText::unescape(input);
    if (decoded != ResultText::unescapeStepByStep(input)) std::abort();  // the shorter way must agree
    const std::string normalised = ResultText::normaliseSeparators(decoded);
    const std::string fields = ResultText::toFieldObject(normalised);
    JsonDocument document;
    if (document.load(fields)) {
        for (const std::string& key : document.keys()) {
            (void)document.text("//" + key);
            (void)ResultText::colourFromText(document.text("//" + key + "颜色"));
        }
    }
    (void)ResultText::toFieldObject(input);
    (void)ResultText::htmlToText(input);
    (void)ResultText::stripTags(input);
    (void)tarvo::stripHtml(input);
    (void)ResultText::colourFromText(input);

    // The first bytes split the rest into text and markers for the marker search.
    if (size >= 3) {
        const std::size_t leftLength = data[0] % 16;
        const std::size_t rightLength = data[1] % 16;
        std::string_view rest = input.substr(3);
        const std::string_view left = rest.substr(0, std::min(leftLength, rest.size()));
        rest.remove_prefix(left.size());
        const std::string_view right = rest.substr(0, std::min(rightLength, rest.size()));
        rest.remove_prefix(right.size());
        (void)ResultText::textBetween(rest, left, right, static_cast<int>(data[2] % 8) - 2, (data[2] & 8) != 0);
        (void)ResultText::splitNonEmpty(rest, left);
    }
    return 0;
}
