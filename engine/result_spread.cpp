#include "engine/result_spread.h"

#include "api/json_document.h"
#include "core/ascii_digits.h"
#include "engine/result_text.h"

namespace tarvo {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Replaces every occurrence of `what` (ASCII letters compared without regard to case), leftmost
// first and without overlaps. Most texts have none: they come back as they are.
std::string replaceIgnoringCase(std::string_view text, std::string_view what, std::string_view with) {
    if (what.empty()) return std::string(text);
    auto matchesAt = [&](std::size_t i) {
        if (i + what.size() > text.size()) return false;
        for (std::size_t k = 0; k < what.size(); ++k)
            if (asciiLower(text[i + k]) != asciiLower(what[k])) return false;
        return true;
    };
    const char first = asciiLower(what.front());
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i + what.size() <= text.size();) {
        if (asciiLower(text[i]) != first || !matchesAt(i)) {
            ++i;
            continue;
        }
        if (out.empty()) out.reserve(text.size());
        out.append(text.substr(copied, i - copied));
        out.append(with);
        i += what.size();
        copied = i;
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

Colour colourFromName(const std::string& text) {
    if (text == "green") return kGreen;
    if (text == "red") return kRed;
    return ResultText::colourFromText(text);
}

// The colour codes in a text: "#" and six hex digits, or else "#" and three, searched from the
// left without overlaps. Only a text with exactly one of them gives a colour.
std::optional<Colour> soleColourCode(std::string_view text) {
    std::optional<Colour> colour;
    int found = 0;
    for (std::size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at)) {
        std::size_t digits = 0;
        while (digits < 6 && at + 1 + digits < text.size() && isAsciiHexDigit(text[at + 1 + digits])) ++digits;
        if (digits < 3) {
            ++at;
            continue;
        }
        const std::size_t length = digits == 6 ? 6 : 3;
        if (++found > 1) return std::nullopt;
        colour = ResultText::colourFromText(text.substr(at, length + 1));
        at += length + 1;
    }
    return colour;
}

// The colour the whole text gives the "结果" column: "green" or "red" anywhere in it, and a
// single colour code wins over both.
std::optional<Colour> wholeTextColour(const std::string& raw) {
    std::optional<Colour> colour;
    if (raw.find("green") != std::string::npos) colour = kGreen;
    if (raw.find("red") != std::string::npos) colour = kRed;
    if (const std::optional<Colour> code = soleColourCode(raw)) colour = code;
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
