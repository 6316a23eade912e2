#pragma once
// Label data from a results row or from the column titles, applied to the layout, and kept in
// step with the operator's note boxes. The caller holds TableLock while a batch may write the
// table, and passes the clock reading and the note texts (the window's edit boxes).
#include <array>
#include <string>
#include <string_view>

#include "core/date_time_text.h"
#include "core/result_table.h"
#include "labels/label_layout.h"

namespace tarvo {

// The texts of the five note boxes, 备注1 … 备注5.
using LabelNotes = std::array<std::string, 5>;

// "日期" = yyyy/MM/dd and "时间" = HH:mm (24-hour clock) of that time.
std::string labelDateText(const LocalDateTime& now);
std::string labelTimeText(const LocalDateTime& now);

// Every column title (from column 0 on) as its own value, then 日期, 时间, 备注1 … 备注5.
LabelData buildTitleLabelData(const ResultTable& table, const LocalDateTime& now, const LabelNotes& notes);

// "SerialNumber" (10 or 12 characters) or "IMEI" (15) from the IMEI/SN cell, then each column
// title from column 1 on with the row's cell, then 日期, 时间, 备注1 … 备注5; later keys win.
LabelData buildRowLabelData(const ResultTable& table, int row, const LocalDateTime& now, const LabelNotes& notes);

// Each item's value from the data (empty when missing) and its text recomputed. Pictures and
// preview are the caller's to refresh.
void applyLabelData(LabelLayout& layout, const LabelData& data);

// A note, price, shop-name or slogan box changed: every item of that name takes the text, and
// the data holds it under that name. Nothing happens when no item has the name. Returns the
// indexes (0-based) of the items changed.
std::vector<std::size_t> noteChanged(LabelLayout& layout, LabelData& data, std::string_view name,
                                     std::string_view text);

// The fields of a layout that come from the results rows: the shown items' names, the
// barcode's field and the QR code's fields, without the program's own (日期, 时间, the notes,
// 价格, 店名, 标语), each once, in that order.
std::vector<std::string> templateRowFields(const LabelLayout& layout);
// False when the layout uses row fields and the data holds none of them: the template was made
// for another service, and every label would come out without its values.
bool templateFieldsFound(const LabelLayout& layout, const LabelData& data);

// The notes cleared after each printed label when their "清" box is ticked, in that order.
const std::array<std::string_view, 6>& clearAfterPrintOrder();

}  // namespace tarvo
