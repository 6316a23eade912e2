#pragma once
// The shape of the results table for a service: check column, "ID", "-IMEI/SN-", "单号",
// "状态", then one column per result field name (or the single column "结果").
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"

namespace tarvo {

// The service's field-name text split at CR LF, empty items dropped.
std::vector<std::string> resultFieldNames(std::string_view fieldNameText);

// "ID-IMEI/SN-单号状态" + the field-name text without CR LF ("…结果" when it names no field,
// as when it is empty or holds line breaks only).
std::string expectedHeaderLine(std::string_view fieldNameText);

// True when the table's header (as loaded from a history file) is the one the service expects.
// Both sides are compared after removing blank-line runs and one CR LF at either end.
bool headerMatchesService(const ResultTable& table, std::string_view fieldNameText);

// Rebuilds the table empty for a service with the given field-name text.
void rebuildForService(ResultTable& table, std::string_view fieldNameText);

// Appends one checked record; returns its row. ID is the row number, the identifier upper-cased.
int appendRecord(ResultTable& table, std::string_view identifier);

}  // namespace tarvo
