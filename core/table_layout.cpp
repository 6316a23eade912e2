/*
 * Turns a service's field-name text into the columns of the results table and tells whether a
 * loaded header still fits that text. Both uses ask resultFieldNames whether there are any fields,
 * so they agree on when the single column 结果 stands in. appendRecord needs the fixed columns in
 * place, since writes outside the table do nothing.
 */
#include "core/table_layout.h"

#include "core/regex_matcher.h"

namespace tarvo {

namespace {

constexpr int kCheckColumnWidth = 25;
constexpr int kTextColumnWidth = 120;

// `what` must not be empty: an empty one would be found at the same place for ever.
std::string removeAll(std::string text, std::string_view what) {
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
        text.erase(pos, what.size());
    }
    return text;
}

std::string normaliseHeader(const std::string& text) {
    RegexMatcher matcher;
    // "A\r\n\r\nB" loses the inner "\n\r" and becomes "A\r\nB". This runs before the trimming, so
    // several leading line breaks are already down to one.
    std::string out = matcher.execute("\\n\\s*\\r", text) ? matcher.replaceAll("") : text;
    if (out.rfind("\r\n", 0) == 0) out.erase(0, 2);
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.erase(out.size() - 2);
    return out;
}

}  // namespace

std::vector<std::string> resultFieldNames(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) names.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return names;
}

std::string expectedHeaderLine(std::string_view fieldNameText) {
    std::string line = "ID-IMEI/SN-单号状态";
    // The same emptiness test as the table's columns: a text of line breaks only has no fields.
    line += resultFieldNames(fieldNameText).empty() ? std::string("结果") : std::string(fieldNameText);
    return removeAll(line, "\r\n");
}

bool headerMatchesService(const ResultTable& table, std::string_view fieldNameText) {
    std::string actual;
    // Joined without separators, as the expected line is; text in column 0 counts too.
    for (int c = 0; c < table.columnCount(); ++c) actual += table.cellText(0, c);
    return normaliseHeader(expectedHeaderLine(fieldNameText)) == normaliseHeader(actual);
}

void rebuildForService(ResultTable& table, std::string_view fieldNameText) {
    table.reset();
    // Deleting from the end keeps the indexes still to be visited unchanged.
    for (int r = table.rowCount() - 1; r >= 1; --r) table.deleteRow(r);
    for (int c = table.columnCount() - 1; c >= 1; --c) table.deleteColumn(c);
    // The order must follow the col:: constants, which address these columns by number.
    for (const char* title : {"ID", "-IMEI/SN-", "单号", "状态"}) table.appendColumn(title);
    table.setCheckColumn(0);
    table.setColumnWidth(0, kCheckColumnWidth);
    const auto names = resultFieldNames(fieldNameText);
    if (names.empty()) {
        table.appendColumn("结果");
    } else {
        for (const auto& name : names) table.appendColumn(name);
    }
}

int appendRecord(ResultTable& table, std::string_view identifier) {
    const int row = table.appendRow();
    if (row < 0) return row;
    std::string upper(identifier);
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    table.setChecked(row, true);
    table.setCellText(row, col::kId, std::to_string(row));
    table.setCellText(row, col::kIdentifier, upper);
    // Runs for each record, so widths set earlier from the identifier column on are overwritten.
    for (int c = col::kIdentifier; c < table.columnCount(); ++c) table.setColumnWidth(c, kTextColumnWidth);
    return row;
}

}  // namespace tarvo
