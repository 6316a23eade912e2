// toFieldObject: lines of "name:value" to a JSON object text with "<name>颜色" colour members.
#include <algorithm>

#include "api/json_object_builder.h"
#include "engine/colour_marks.h"
#include "engine/result_text.h"
#include "core/text_codec.h"
#include "core/text_replace.h"

namespace tarvo::ResultText {

namespace {

constexpr std::string_view kBlankStandIn = "_空格_";
constexpr std::string_view kSpanColour = ":<span style=\"color:";
constexpr std::string_view kFontColour = ":<font color=";

struct Field {
    std::string name;  // blanks already replaced by the stand-in
    std::string value;
};

Field splitLine(std::string_view line) {
    const std::size_t first = line.find(':');
    const std::size_t last = line.rfind(':');
    Field field;
    if (first != std::string_view::npos) field.name = replaceAll(line.substr(0, first), " ", kBlankStandIn);
    if (last != std::string_view::npos) field.value = std::string(line.substr(last + 1));
    if (field.value == "AT") field.value = "AT&T";
    return field;
}

std::vector<std::size_t> positionsOf(std::string_view text, std::string_view needle) {
    std::vector<std::size_t> positions;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        positions.push_back(at);
    }
    return positions;
}

// The colour text between a marker's end and the next closing marker, cleaned of quotes and
// semicolons; "" when the closing marker is missing.
std::string colourText(std::string_view marked, std::size_t start, const std::vector<std::size_t>& closers) {
    const auto closer = std::lower_bound(closers.begin(), closers.end(), start);
    if (closer == closers.end()) return "";
    std::string colour;
    for (char c : marked.substr(start, *closer - start)) {
        if (c != '\'' && c != '"' && c != ';') colour += c;
    }
    return colour;
}

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isLineBreakTag(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string_view rest = text.substr(at);
    if (rest.size() < 4 || rest[0] != '<' || lower(rest[1]) != 'b' || lower(rest[2]) != 'r') return false;
    if (rest[3] == '>') length = 4;
    else if (rest.size() >= 5 && rest[3] == '/' && rest[4] == '>') length = 5;
    else return false;
    return true;
}

// True when the rendered text certainly has a character that is no blank: after blanks and
// line-break tags the text goes on with a character the renderer shows as it is (no markup,
// no entity, no character the parser drops or treats specially).
bool rendersSomeText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        std::size_t tagLength = 0;
        if (isTagSpace(c)) {
            ++at;
        } else if (isLineBreakTag(text, at, tagLength)) {
            at += tagLength;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            return c > ' ' && c < 0x7F && c != '<' && c != '&';
        } else {
            const char32_t code = decodeUtf8At(text, at);
            const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
            return code >= 0xA0 && code != 0xFEFF && !nonCharacter;
        }
    }
    return false;
}

}  // namespace

// toFieldObject gives an object when the text has a ":" and renders at least one line. Its
// member names come from the rendered text, whose characters are the text's own once entities
// ("&") and escapes ("\", kept for the JSON reader) are ruled out: without the name's first
// character in the text no member can carry the name.
bool fieldObjectSurelyLacks(std::string_view text, std::string_view name) {
    if (name.empty() || static_cast<unsigned char>(name.front()) < 0x80) return false;
    std::size_t firstEnd = 0;
    decodeUtf8At(name, firstEnd);
    if (text.find(':') == std::string_view::npos) return false;
    if (text.find_first_of("&\\") != std::string_view::npos) return false;
    if (text.find(name.substr(0, firstEnd)) != std::string_view::npos) return false;
    return rendersSomeText(text);
}

std::string toFieldObject(std::string_view text) {
    if (text.find(':') == std::string_view::npos) return std::string(text);
    const std::vector<std::string> lines = splitNonEmpty(htmlToText(text), "\r\n");
    const std::string marked = replaceAll(text, "'", "\"");
    if (lines.empty()) return marked;

    std::vector<Field> fields;
    std::vector<std::string> names;
    fields.reserve(lines.size());
    for (const std::string& line : lines) {
        fields.push_back(splitLine(line));
        names.push_back(fields.back().name);
    }
    const ColourMarks spanMarks(marked, kSpanColour, names);
    const ColourMarks fontMarks(marked, kFontColour, names);
    const std::vector<std::size_t> spanClosers = positionsOf(marked, "\">");
    const std::vector<std::size_t> fontClosers = positionsOf(marked, ">");

    JsonObjectBuilder object;
    object.load("{}");
    for (const Field& field : fields) {
        if (!field.name.empty()) object.set(field.name, field.value);
        const std::string colourKey = field.name + "颜色";
        if (const std::size_t start = spanMarks.valueStart(field.name); start != std::string::npos) {
            object.set(colourKey, colourText(marked, start, spanClosers));
        }
        if (const std::size_t start = fontMarks.valueStart(field.name); start != std::string::npos) {
            object.set(colourKey, colourText(marked, start, fontClosers));
        }
    }
    return replaceAll(object.toJson(), kBlankStandIn, " ");
}

}  // namespace tarvo::ResultText
