#include "engine/result_spread.h"

#include "api/json_document.h"
#include "core/regex_matcher.h"
#include "engine/result_text.h"

namespace tarvo {

namespace {

constexpr std::string_view kColourCodePattern = "#([a-fA-F\\d]{6}|[a-fA-F\\d]{3})";

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Replaces every occurrence of `what` (ASCII letters compared without regard to case).
std::string replaceIgnoringCase(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool hit = i + what.size() <= text.size();
        for (std::size_t k = 0; hit && k < what.size(); ++k) hit = asciiLower(text[i + k]) == asciiLower(what[k]);
        if (hit && !what.empty()) {
            out += with;
            i += what.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

Colour colourFromName(const std::string& text) {
    if (text == "green") return kGreen;
    if (text == "red") return kRed;
    return ResultText::colourFromText(text);
}

// The colour the whole text gives the "结果" column: "green" or "red" anywhere in it, and a
// single colour code wins over both.
std::optional<Colour> wholeTextColour(const std::string& raw) {
    std::optional<Colour> colour;
    if (raw.find("green") != std::string::npos) colour = kGreen;
    if (raw.find("red") != std::string::npos) colour = kRed;
    if (raw.find('#') == std::string::npos) return colour;  // no colour code can match
    // The compiled (JIT) pattern is shared by all matchers: compiling it for every record
    // would map and unmap executable memory, which stalls every thread.
    RegexMatcher matcher;
    if (matcher.execute(kColourCodePattern, raw, false, true, true, true) && matcher.matchCount() == 1) {
        colour = ResultText::colourFromText(matcher.matchText(1));
    }
    return colour;
}

}  // namespace

ResultSpread spreadResult(std::string answerCode, const std::vector<std::string>& fieldNames,
                          Shortcuts shortcuts) {
    std::string raw = ResultText::unescape(answerCode);
    std::string().swap(answerCode);
    raw = replaceIgnoringCase(raw, "Result:", "<br>");
    raw = ResultText::normaliseSeparators(raw);
    ResultSpread spread;

    // A service without field names shows the whole text in "结果"; of the field object only a
    // "结果" colour member could matter, and most texts certainly have none.
    const bool listedFields = !fieldNames.empty();
    if (!listedFields && shortcuts == Shortcuts::Allowed &&
        ResultText::fieldObjectSurelyLacks(raw, kWholeResultField)) {
        spread.cells.push_back({col::kFirstResult, ResultText::stripTags(raw), wholeTextColour(raw)});
        return spread;
    }

    std::string fields = ResultText::toFieldObject(raw);
    // The field object is our own writing: characters it had to escape (U+FFFD for bytes that
    // were no UTF-8, control and format characters) come back as themselves, not as "\uXXXX".
    JsonDocument document;
    if (!document.load(fields, true)) {
        spread.cells.push_back({col::kFirstResult, ResultText::stripTags(fields), std::nullopt});
        return spread;
    }
    std::string().swap(fields);

    static const std::vector<std::string> kResultOnly{std::string(kWholeResultField)};
    const auto& names = listedFields ? fieldNames : kResultOnly;
    spread.paced = listedFields;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        ResultCell cell;
        cell.column = static_cast<int>(k) + col::kFirstResult;
        cell.text = document.text("//" + name);
        const std::string colourText = document.text("//" + name + "颜色");
        if (!colourText.empty()) cell.colour = colourFromName(colourText);
        if (name == kWholeResultField) {
            if (const std::optional<Colour> whole = wholeTextColour(raw)) cell.colour = whole;
            cell.text = ResultText::stripTags(raw);
        }
        spread.cells.push_back(std::move(cell));
    }
    return spread;
}

}  // namespace tarvo
