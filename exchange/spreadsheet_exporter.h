#pragma once
// Writes results to an xlsx workbook: one sheet "Sheet1", sheet row r = grid row r (the header
// row first), the exported columns packed from the left, every cell a centred string cell
// (never a number or a formula) in the colour of its text, one cell format per distinct colour.
// Column widths are fitted to the contents and the header row is frozen.
//
// The workbook is written in libxlsxwriter's constant-memory mode into a temporary file beside
// the target and renamed into place only when complete, so a failed or cancelled export never
// leaves a partial workbook under the chosen name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"

namespace tarvo {

// A compact copy of the cells one export writes: taken from the table in one pass (under its
// lock, on the window thread) and then written from any thread.
class ExportSheet {
public:
    explicit ExportSheet(int columns);
    // The given grid columns of every row, header row first.
    static ExportSheet fromTable(const ResultTable& table, const std::vector<int>& columns);

    // Cells are added row by row, left to right.
    void addCell(std::string_view text, Colour colour = kDefaultTextColour);
    void reserve(std::size_t cells, std::size_t textBytes);

    int columnCount() const { return columns_; }
    int rowCount() const { return columns_ == 0 ? rows_ : static_cast<int>(ends_.size() / columns_); }
    std::string_view text(int row, int column) const;
    Colour colour(int row, int column) const { return colours_[index(row, column)]; }

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }

    int columns_ = 0;
    int rows_ = 0;                     // only counted for a sheet without columns
    std::string texts_;                // every cell's text, one after the other
    std::vector<std::uint64_t> ends_;  // end offset of each cell's text in texts_
    std::vector<Colour> colours_;
};

struct ExportOutcome {
    enum class Status { Saved, Cancelled, Failed };
    Status status = Status::Failed;
    std::string reason;      // why it failed (the system's or the library's words)
    int truncatedCells = 0;  // cells longer than a workbook cell can hold (32,767 bytes), cut
    double seconds = 0;      // time taken, writing and saving

    bool saved() const { return status == Status::Saved; }
};

class SpreadsheetExporter {
public:
    // Called every few hundred rows and at the end with the rows written so far; returning
    // false cancels the export (nothing is left under the target name).
    using Progress = std::function<bool(int rowsWritten, int rowCount)>;

    static ExportOutcome write(const ExportSheet& sheet, const std::filesystem::path& target,
                               const Progress& progress = {});

    // Display width of a text in character cells: East Asian wide characters count two.
    static int displayWidth(std::string_view text);
    // The fitted width of each sheet column (spreadsheet width units, capped).
    static std::vector<double> fittedWidths(const ExportSheet& sheet);
};

}  // namespace tarvo
