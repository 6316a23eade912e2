/*
 * Builds the name-to-value data of a label and carries it into the layout's items. Data comes from
 * the table's title row or from one result row, with the date, time and notes added last.
 * applyLabelData then fills the items from it, and noteChanged keeps items and data equal when a
 * single box is edited. A separate check lists the row fields a layout uses and tells whether the
 * data knows at least one of them.
 */
#include "labels/label_data.h"

#include <algorithm>

#include "core/text_codec.h"

namespace tarvo {

namespace {

const std::array<std::string, 5> kNoteKeys = {"备注1", "备注2", "备注3", "备注4", "备注5"};

// Counts characters, not bytes: "备注1" is 7 bytes but 3 characters. The loop relies on decodeUtf8At
// to move at forward.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) decodeUtf8At(text, at);
    return count;
}

void setStampAndNotes(LabelData& data, const LocalDateTime& now, const LabelNotes& notes) {
    data.set("日期", labelDateText(now));
    data.set("时间", labelTimeText(now));
    // Pairs by position: notes[0] belongs to 备注1, notes[4] to 备注5.
    for (std::size_t i = 0; i < kNoteKeys.size(); ++i) data.set(kNoteKeys[i], notes[i]);
}

}  // namespace

std::string labelDateText(const LocalDateTime& now) {
    return dateTimeText(now, 2, DateTimePart::Date, HourMode::System, true);
}

std::string labelTimeText(const LocalDateTime& now) {
    return dateTimeText(now, 1, DateTimePart::HourMinute, HourMode::TwentyFour, true);
}

LabelData buildTitleLabelData(const ResultTable& table, const LocalDateTime& now, const LabelNotes& notes) {
    LabelData data;
    // Row 0 of the table holds the column titles.
    for (int column = 0; column < table.columnCount(); ++column) {
        const std::string title = table.cellText(0, column);
        data.set(title, title);
    }
    setStampAndNotes(data, now, notes);
    return data;
}

LabelData buildRowLabelData(const ResultTable& table, int row, const LocalDateTime& now, const LabelNotes& notes) {
    LabelData data;
    const std::string identifier = table.cellText(row, col::kIdentifier);
    const std::size_t length = characterCount(identifier);
    // Any other length, such as 11, sets neither key. The column loop below runs afterwards, so a
    // column titled SerialNumber or IMEI replaces the value set here.
    if (length == 10 || length == 12) data.set("SerialNumber", identifier);
    if (length == 15) data.set("IMEI", identifier);
    for (int column = 1; column < table.columnCount(); ++column) {
        data.set(table.cellText(0, column), table.cellText(row, column));
    }
    // Stamped after the columns, so a column that happens to be titled 日期 or 备注1 does not replace
    // the program's value.
    setStampAndNotes(data, now, notes);
    return data;
}

// Run this before qrContentText, which reads the items' values; barcodeContentText reads the data
// directly.
void applyLabelData(LabelLayout& layout, const LabelData& data) {
    for (LabelItem& item : layout.items) {
        item.value = data.value(item.name);
        item.text = displayText(item.showTitle, item.name, item.value);
    }
}

std::vector<std::size_t> noteChanged(LabelLayout& layout, LabelData& data, std::string_view name,
                                     std::string_view text) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        LabelItem& item = layout.items[i];
        if (item.name != name) continue;
        item.value = std::string(text);
        item.text = displayText(item.showTitle, item.name, item.value);
        // The data is updated along with the item because the barcode takes its text from the data
        // and the QR code from the items.
        data.set(item.name, item.value);
        changed.push_back(i);
    }
    return changed;
}

const std::array<std::string_view, 6>& clearAfterPrintOrder() {
    static const std::array<std::string_view, 6> order = {"备注1", "备注2", "备注3", "价格", "备注4", "备注5"};
    return order;
}

namespace {

bool programField(std::string_view name) {
    for (const std::string_view own : {"日期", "时间", "价格", "店名", "标语"}) {
        if (name == own) return true;
    }
    return std::find(kNoteKeys.begin(), kNoteKeys.end(), name) != kNoteKeys.end();
}

}  // namespace

std::vector<std::string> templateRowFields(const LabelLayout& layout) {
    std::vector<std::string> fields;
    // Keeps the first occurrence of a name, so the order of the calls below sets the order of the
    // result.
    const auto add = [&](std::string_view name) {
        if (name.empty() || programField(name)) return;
        if (std::find(fields.begin(), fields.end(), name) == fields.end()) fields.emplace_back(name);
    };
    for (const LabelItem& item : layout.items) {
        // Hidden items are skipped here, but a hidden item's field is still listed when the
        // barcode or QR code names it.
        if (item.shown) add(item.name);
    }
    add(layout.barcodeContent);
    std::string_view rest = layout.qrContent;
    while (!rest.empty()) {
        const std::size_t comma = std::min(rest.find(','), rest.size());
        add(rest.substr(0, comma));
        // The limit keeps remove_prefix inside the view. For "AB,C" the first pass finds the comma
        // at 2 and drops 3 characters; the second finds none, takes "C" and drops the 1 left,
        // which ends the loop.
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return fields;
}

bool templateFieldsFound(const LabelLayout& layout, const LabelData& data) {
    const std::vector<std::string> fields = templateRowFields(layout);
    // A layout with only the program's own fields, such as date and notes, needs nothing from the
    // row and passes.
    if (fields.empty()) return true;
    // One known field is enough, and it is the name that is looked up, not whether its value has
    // any text.
    return std::any_of(fields.begin(), fields.end(), [&](const std::string& field) { return data.contains(field); });
}

}  // namespace tarvo
