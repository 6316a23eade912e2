/*
 * Decides which grid columns an export writes and keeps that choice between runs. The chooser
 * starts from the grid's headers, takes in a stored list of unticked indexes and gives back both
 * its flags, which a filter turns into column numbers, and a new list for the store. Applying a
 * stored list only clears ticks, so it belongs right after construction. Storing the unticked
 * rather than the ticked columns lets an empty list stand for the default.
 */
#include "exchange/export_columns.h"

#include <climits>
#include <system_error>

#include "core/text_codec.h"

namespace tarvo {

ExportColumnFilter ExportColumnFilter::textColumns() { return {}; }

ExportColumnFilter ExportColumnFilter::selected(ColumnSelection flags) {
    ExportColumnFilter filter;
    filter.all_ = false;
    filter.flags_ = std::move(flags);
    return filter;
}

// A column is written when it is not a check-box column and the filter admits it. With four
// columns of which column 0 is a check box, and flags true, true, false, the result is just column
// 1: 0 is skipped despite its tick, 2 is unticked and 3 lies beyond the flags. The size test must
// stay ahead of the flag lookup, which is unchecked.
std::vector<int> ExportColumnFilter::columns(const std::vector<bool>& checkColumns) const {
    std::vector<int> out;
    const int count = static_cast<int>(checkColumns.size());
    for (int c = 0; c < count; ++c) {
        if (checkColumns[c]) continue;
        if (!all_ && (c >= static_cast<int>(flags_.size()) || !flags_[c])) continue;
        out.push_back(c);
    }
    return out;
}

std::vector<int> ExportColumnFilter::columns(const ResultTable& table) const {
    std::vector<bool> checkColumns(static_cast<std::size_t>(table.columnCount()));
    for (int c = 0; c < table.columnCount(); ++c) checkColumns[c] = table.isCheckColumn(c);
    return columns(checkColumns);
}

ExportColumnChooser::ExportColumnChooser(const std::vector<std::string>& headers,
                                         const std::vector<bool>& checkColumns)
    : flags_(headers.size(), false), texts_(headers) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // A check list shorter than the headers is accepted; the columns it does not cover count
        // as text columns.
        const bool checkColumn = i < checkColumns.size() && checkColumns[i];
        if (checkColumn) {
            texts_[i] = std::string(kDoNotTick);
        } else {
            flags_[i] = true;
        }
    }
}

ExportColumnChooser ExportColumnChooser::fromTable(const ResultTable& table) {
    std::vector<std::string> headers;
    std::vector<bool> checkColumns;
    for (int c = 0; c < table.columnCount(); ++c) {
        // Row 0 supplies the captions.
        headers.push_back(table.cellText(0, c));
        checkColumns.push_back(table.isCheckColumn(c));
    }
    return ExportColumnChooser(headers, checkColumns);
}

namespace {

// A stored entry: blanks skipped, then the leading decimal digits (saturating). Entries without
// digits, or with a sign, name no column: -1.
long long storedIndex(std::string_view entry) {
    std::size_t i = 0;
    while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t')) ++i;
    if (i == entry.size() || entry[i] < '0' || entry[i] > '9') return -1;
    long long value = 0;
    for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) {
        // The limit leaves room for one more digit of up to 9, so the multiplication cannot
        // overflow. Once saturated the value stays at LLONG_MAX, which makes an overlong number
        // count as past the last column instead of wrapping to a valid index.
        value = value > (LLONG_MAX - 9) / 10 ? LLONG_MAX : value * 10 + (entry[i] - '0');
    }
    return value;
}

}  // namespace

bool ExportColumnChooser::applyStored(std::string_view stored) {
    std::size_t start = 0;
    // A trailing comma leaves start equal to the size, which substr still accepts; the resulting
    // empty entry is ignored.
    while (start <= stored.size() && !stored.empty()) {
        const std::size_t comma = stored.find(',', start);
        const std::string_view entry =
            stored.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const long long index = storedIndex(entry);
        // With four columns, "2,5" first unticks column 2, then meets 5 and ticks everything
        // again, so no part of an outdated list survives.
        if (index >= count()) {
            checkAll();
            return true;
        }
        if (index >= 0) flags_[static_cast<std::size_t>(index)] = false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return false;
}

void ExportColumnChooser::checkAll() { flags_.assign(flags_.size(), true); }

void ExportColumnChooser::uncheckAll() { flags_.assign(flags_.size(), false); }

// Flips check-box columns as well; ExportColumnFilter leaves them out whatever their tick.
void ExportColumnChooser::invertSelection() { flags_.flip(); }

void ExportColumnChooser::setChecked(int index, bool checked) {
    if (index >= 0 && index < count()) flags_[index] = checked;
}

bool ExportColumnChooser::isChecked(int index) const { return index >= 0 && index < count() && flags_[index]; }

const std::string& ExportColumnChooser::itemText(int index) const {
    // Static because the method returns a reference, which must outlive the call for an index out
    // of range too.
    static const std::string kNone;
    return index >= 0 && index < count() ? texts_[index] : kNone;
}

std::string ExportColumnChooser::uncheckedText() const {
    std::string out;
    for (int i = 0; i < count(); ++i) {
        if (flags_[i]) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(i);
    }
    return out;
}

ColumnChoiceStore::ColumnChoiceStore(std::filesystem::path optionsIni) : path_(std::move(optionsIni)) {}

std::string ColumnChoiceStore::keyFor(std::string_view shortName) {
    std::string key;
    for (const char ch : shortName) {
        const auto c = static_cast<unsigned char>(ch);
        // The unsigned copy keeps UTF-8 bytes from 0x80 up from comparing as negative and being
        // replaced as control characters.
        const bool structural = c < 0x20 || c == 0x7F || ch == '[' || ch == ']' || ch == '=';
        key += structural ? '_' : ch;
    }
    const std::size_t first = key.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    key = key.substr(first, key.find_last_not_of(' ') - first + 1);
    // Tested after trimming, since " ;a" only then begins with the semicolon; it becomes "_a".
    if (key.front() == ';') key.front() = '_';
    // The file is GBK: a character it cannot hold would read back as "?", so the key is taken
    // in the form it reads back as.
    return gbkToUtf8(utf8ToGbk(key));
}

std::string ColumnChoiceStore::load(std::string_view shortName) const {
    const std::string key = keyFor(shortName);
    if (key.empty()) return {};
    return IniFile(path_).read(kChoiceSection, key);
}

bool ColumnChoiceStore::save(std::string_view shortName, std::string_view unchecked) {
    const std::string key = keyFor(shortName);
    if (key.empty()) return true;
    IniFile ini(path_);
    // With no stored entry there is nothing to remove, and the call succeeds without changing the
    // file.
    if (unchecked.empty()) return ini.read(kChoiceSection, key).empty() || ini.remove(kChoiceSection, key);
    std::error_code error;
    // The error is deliberately not examined: success is judged by the write that follows.
    std::filesystem::create_directories(path_.parent_path(), error);
    return ini.write(kChoiceSection, key, unchecked);
}

}  // namespace tarvo
