/*
 * Turns control values into single-line texts without double quotes, and back. Marks stand in for
 * line breaks and quotes, and two separators structure a combo box: one between the fields of an
 * entry, one between entries. Encoding a combo box joins first and replaces quotes last; decoding
 * restores quotes first and then splits. An empty value decodes to nullopt for check and combo
 * states, so callers can tell "nothing stored" from a state.
 */
#include "platform/control_state_codec.h"

#include "core/leading_number.h"
#include "core/text_replace.h"

namespace tarvo {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kLineBreakMark = "><br><";
constexpr std::string_view kQuote = "\"";
constexpr std::string_view kQuoteMark = "#引号";
constexpr std::string_view kFieldSeparator = "<|>";
constexpr std::string_view kEntrySeparator = "<||>";
constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";

// Returns at least one piece: an empty text gives one empty piece, and "a|" gives "a" and "". The
// pieces are views into text, which must outlive them.
std::vector<std::string_view> splitAll(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = text.find(separator, start);
        if (hit == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, hit - start));
        start = hit + separator.size();
    }
}

// What precedes the first separator; "" when there is none.
std::string_view beforeFirst(std::string_view text, std::string_view separator) {
    const std::size_t hit = text.find(separator);
    return hit == std::string_view::npos ? std::string_view{} : text.substr(0, hit);
}

// What follows the last separator; "" when there is none.
std::string_view afterLast(std::string_view text, std::string_view separator) {
    const std::size_t hit = text.rfind(separator);
    return hit == std::string_view::npos ? std::string_view{} : text.substr(hit + separator.size());
}

}  // namespace

std::string encodeEditText(std::string_view text) {
    return replaceAll(replaceAll(text, kLineBreak, kLineBreakMark), kQuote, kQuoteMark);
}

std::string decodeEditText(std::string_view value) {
    return replaceAll(replaceAll(value, kLineBreakMark, kLineBreak), kQuoteMark, kQuote);
}

std::string encodeCheckState(bool checked) { return std::string(checked ? kTrue : kFalse); }

std::optional<bool> decodeCheckState(std::string_view value) {
    if (value.empty()) return std::nullopt;
    return value != kFalse;
}

std::string encodeComboState(const ComboState& state) {
    std::string value;
    for (const ComboEntry& entry : state.entries) {
        value += entry.text;
        value += kFieldSeparator;
        value += std::to_string(entry.data);
        value += kEntrySeparator;
    }
    // Each entry ends with the entry separator, so the current state is the last piece. Entries
    // A/1 and B/2 with B selected give "A<|>1<||>B<|>2<||>1<|>B".
    value += std::to_string(state.currentIndex);
    value += kFieldSeparator;
    value += state.currentText;
    return replaceAll(value, kQuote, kQuoteMark);
}

std::optional<ComboState> decodeComboState(std::string_view value) {
    // This copy has to stay alive until the end of the function, since all pieces below point into
    // it.
    const std::string text = replaceAll(value, kQuoteMark, kQuote);
    if (text.empty()) return std::nullopt;
    const std::vector<std::string_view> pieces = splitAll(text, kEntrySeparator);
    ComboState state;
    // Stops before the last piece, which holds the current index and text. A value such as "-1<|>"
    // has one piece and so gives an empty list.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        state.entries.push_back({std::string(beforeFirst(pieces[i], kFieldSeparator)),
                                 leadingInt(afterLast(pieces[i], kFieldSeparator))});
    }
    const std::string_view last = pieces.back();
    state.currentIndex = leadingInt(beforeFirst(last, kFieldSeparator));
    state.currentText = std::string(afterLast(last, kFieldSeparator));
    return state;
}

bool isExcludedName(std::string_view name, std::string_view list) {
    // Without this test an empty list would split into one empty piece and match an empty name.
    if (list.empty()) return false;
    for (std::string_view item : splitAll(list, "|")) {
        if (item == name) return true;
    }
    return false;
}

}  // namespace tarvo
