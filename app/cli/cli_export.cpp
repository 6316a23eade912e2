/*
 * Writes result tables to xlsx workbooks. exportHistory finds the service's history file, loads it
 * read-only, turns a --columns list into flags with parseColumnList and hands the table and the
 * filter to writeWorkbook. Nothing is written until the service id, the history and the column
 * list have all been accepted. Problems go to err as text, and the exit code tells a wrong column
 * list (2) from a missing history or a failed write (1).
 */
#include "app/cli/cli_export.h"

#include <ostream>

#include "app/cli/cli_commands.h"
#include "core/history_store.h"
#include "core/program_files.h"
#include "core/path_text.h"
#include "exchange/spreadsheet_exporter.h"

namespace tarvo::cli {

bool writeWorkbook(const ResultTable& table, const ExportColumnFilter& filter, const std::string& file,
                   std::ostream& err) {
    const ExportOutcome outcome =
        SpreadsheetExporter::write(ExportSheet::fromTable(table, filter.columns(table)), pathFromUtf8(file));
    if (!outcome.saved()) {
        err << "tarvo-cli: cannot write the workbook " << file << ": " << outcome.reason << "\n";
        return false;
    }
    // Cut cells are a warning only: the workbook has been saved by now, so the result stays true.
    if (outcome.truncatedCells > 0) {
        err << "tarvo-cli: " << outcome.truncatedCells
            << " cells were longer than a worksheet cell holds (32,767 bytes) and were cut\n";
    }
    return true;
}

std::optional<ColumnSelection> parseColumnList(std::string_view text, std::string* error) {
    ColumnSelection flags;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view entry = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // At most five digits keep the index at 99999 or below, so stoul cannot overflow and the
        // resize stays bounded. The empty test also refuses "1,,2" and a trailing comma.
        if (entry.empty() || entry.size() > 5 || entry.find_first_not_of("0123456789") != std::string_view::npos) {
            *error = "--columns takes column numbers separated by commas, such as 1,2,4 (not \"" + std::string(text) + "\")";
            return std::nullopt;
        }
        const std::size_t index = std::stoul(std::string(entry));
        // The flags end at the largest index named: "1,2,4" grows them to 2, 3 and then 5 entries,
        // with 0 and 3 left false. A repeated or unordered number just sets its flag.
        if (flags.size() <= index) flags.resize(index + 1, false);
        flags[index] = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return flags;
}

int exportHistory(const Options& options, std::ostream& out, std::ostream& err) {
    const auto file = ProgramFiles::fromUtf8(options.home).historyFile(options.serviceId);
    if (!file) {
        err << "tarvo-cli: the service id " << options.serviceId << " cannot name a history file\n";
        return 1;
    }
    std::error_code ignored;
    ResultTable table;
    int unreadableRows = 0;
    if (!std::filesystem::is_regular_file(*file, ignored) || !HistoryStore(*file, HistoryAccess::ReadOnly).load(table, &unreadableRows)) {
        err << "tarvo-cli: no saved results for service " << options.serviceId << " (" << pathToUtf8(*file)
            << " is missing or unreadable)\n";
        return 1;
    }
    ExportColumnFilter filter = ExportColumnFilter::textColumns();
    if (!options.columns.empty()) {
        std::string error;
        const auto flags = parseColumnList(options.columns, &error);
        if (!flags) {
            err << "tarvo-cli: " << error << "\n";
            return 2;
        }
        // size() is the largest index plus one, so asking for column 4 gives 5 and needs a table
        // of at least 5 columns.
        if (static_cast<int>(flags->size()) > table.columnCount()) {
            err << "tarvo-cli: the saved table has columns 0 to " << table.columnCount() - 1 << "; there is no column "
                << flags->size() - 1 << "\n";
            return 2;
        }
        if (!flags->empty() && (*flags)[0] && table.isCheckColumn(0)) {
            err << "tarvo-cli: column 0 holds the check marks and is not written\n";
        }
        filter = ExportColumnFilter::selected(*flags);
    }
    if (!writeWorkbook(table, filter, options.outputFile, err)) return 1;
    // Row 0 holds the headings and is not counted.
    out << "wrote " << table.rowCount() - 1 << " rows to " << options.outputFile << "\n";
    return reportUnreadableRows(unreadableRows, *file, err);
}

}  // namespace tarvo::cli
