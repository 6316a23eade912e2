#pragma once
// tarvo-cli's workbooks: "run --xlsx" and "export", through the same exporter as the window.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/cli/cli_options.h"
#include "core/result_table.h"
#include "exchange/export_columns.h"

namespace tarvo::cli {

// Writes the table's columns that the filter lets through; reports a failure on err (naming
// the file and the reason) and returns false.
bool writeWorkbook(const ResultTable& table, const ExportColumnFilter& filter, const std::string& file,
                   std::ostream& err);

// "1,2,4" -> flags for columns 1, 2 and 4; nothing (and *error) for entries that are not
// column numbers.
std::optional<ColumnSelection> parseColumnList(std::string_view text, std::string* error);

// The export command: the service's history file under --home to --output. Exit code.
int exportHistory(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarvo::cli
