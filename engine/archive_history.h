#pragma once
// What a service's history and the results archive hand each other: the orders a history's rows
// hold (a reference number, and the result when the row is finished), given to the archive when
// it may lack them (after a crash), and an archived order put back into a row (after damage cost
// the history that row).
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archived_result.h"
#include "core/money.h"
#include "core/result_table.h"

namespace tarvo {

// A row's result as the archive keeps it: the cells from the first result column on, one
// "title: value" a line, or the value alone when the table has one result column.
std::string archivedResultText(const ResultTable& table, int row);

// Every row whose 单号 holds a reference number, as an archive entry of the service: "查询中"
// unless the row is finished (完成, 拒绝). Placed and answered at `time`, at `price`. The result
// texts are left empty (archivedResultText makes them for the rows that need one); *rows gets
// each entry's row.
std::vector<ArchivedResult> historyOrders(const ResultTable& table, const std::string& serviceId, Money price,
                                          std::int64_t time, std::vector<int>* rows);

// Puts an archived order into a new row: the reference number (polled again by the next batch,
// never submitted again; a reference the service gave in a form that cannot be polled becomes
// the "may be charged" mark), and for a finished order its 状态 and result cells. Colours are
// not archived and stay as they are.
void restoreOrder(ResultTable& table, int row, const ArchivedResult& order);

}  // namespace tarvo
