// toFieldObject: lines of "name:value" to a JSON object text with "<name>颜色" colour members.
#include <algorithm>

#include "api/json_object_builder.h"
#include "engine/colour_marks.h"
#include "engine/result_text.h"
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

}  // namespace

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
