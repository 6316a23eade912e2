#pragma once
// What the results grid's own commands do to the table, without any window: check marks,
// the texts the copy commands put on the clipboard, and the clearing before a re-query.
// Row 0 (the titles) is never touched; every loop runs over the records only.
#include <string>

#include "core/result_table.h"

namespace tarvo {

// "全部选中" / "全部取消": sets the check mark of every record.
void setAllChecked(ResultTable& table, bool checked);

// "复制IMEI": column 2 of every checked record, each followed by CR LF.
std::string checkedIdentifiersText(const ResultTable& table);

// "复制整行": every cell from column 1 to the last of every checked record, each followed by
// CR LF, the records one after the other.
std::string checkedRowsText(const ResultTable& table);

// "重新查询": empties columns 3 and 4 of every checked record so that the next batch submits
// it afresh. Returns the number of records cleared.
int clearCheckedForRequery(ResultTable& table);

}  // namespace tarvo
