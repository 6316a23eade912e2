#include "exchange/spreadsheet_exporter.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>
#include <unordered_map>

#include "core/path_text.h"
#include "core/text_codec.h"
#include "exchange/zip_check.h"

namespace tarvo {

namespace {

constexpr int kProgressRows = 256;
// The most characters a worksheet cell holds (UTF-16 units, as the spreadsheet programs count).
constexpr std::size_t kMaxCellCharacters = 32767;
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;

bool isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// "_x" + four hex digits + "_" at pos: the form a workbook uses to write one character by its
// code ("_x0041_" reads as "A"), so such a text must be escaped to read back as written.
bool looksLikeCharacterCode(std::string_view text, std::size_t pos) {
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return false;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The cell's text as the workbook stores it: whole characters up to kMaxCellCharacters
// (counted in UTF-16 units, and with the escapes, since libxlsxwriter refuses a longer text),
// a "_" that starts a character code written as "_x005F_". *cut is set when characters were
// left off.
std::string cellText(std::string_view text, bool* cut) {
    std::string out;
    std::size_t units = 0;
    std::size_t pos = 0;
    *cut = false;
    while (pos < text.size()) {
        std::size_t next = pos;
        const char32_t cp = decodeUtf8At(text, next);
        const bool escaped = looksLikeCharacterCode(text, pos);
        const std::size_t width = (cp > 0xFFFF ? 2 : 1) + (escaped ? 6 : 0);
        if (units + width > kMaxCellCharacters) {
            *cut = true;
            break;
        }
        units += width;
        if (escaped) out += "_x005F";
        out.append(text.substr(pos, next - pos));
        pos = next;
    }
    return out;
}

// libxlsxwriter takes 0xRRGGBB and reads 0 as "no colour"; the table's colours are 0x00BBGGRR.
lxw_color_t spreadsheetColour(Colour colour) {
    const lxw_color_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    std::random_device random;
    const unsigned value = random();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", value);
    std::filesystem::path name = target.filename();
    name += std::string(".") + suffix + ".tmp";
    return target.parent_path() / pathFromUtf8("~" + pathToUtf8(name));
}

// Owns a libxlsxwriter workbook; the destructor closes one that was not closed (a cancelled
// or failed export), which also releases its memory.
class Workbook {
public:
    explicit Workbook(const std::filesystem::path& file) : name_(pathToUtf8(file)) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(name_.c_str(), &options);
    }
    ~Workbook() {
        if (book_) workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return book_; }
    lxw_error close() {
        const lxw_error result = workbook_close(book_);
        book_ = nullptr;
        return result;
    }

private:
    std::string name_;
    lxw_workbook* book_ = nullptr;
};

ExportOutcome failed(std::string reason) {
    ExportOutcome outcome;
    outcome.status = ExportOutcome::Status::Failed;
    outcome.reason = std::move(reason);
    return outcome;
}

}  // namespace

ExportSheet::ExportSheet(int columns) : columns_(std::max(columns, 0)) {}

ExportSheet ExportSheet::fromTable(const ResultTable& table, const std::vector<int>& columns) {
    ExportSheet sheet(static_cast<int>(columns.size()));
    sheet.reserve(static_cast<std::size_t>(table.rowCount()) * columns.size(), 0);
    for (int r = 0; r < table.rowCount(); ++r) {
        for (const int c : columns) sheet.addCell(table.cellText(r, c), table.textColour(r, c));
        if (columns.empty()) ++sheet.rows_;
    }
    return sheet;
}

void ExportSheet::addCell(std::string_view text, Colour colour) {
    texts_.append(text);
    ends_.push_back(texts_.size());
    colours_.push_back(colour);
}

void ExportSheet::reserve(std::size_t cells, std::size_t textBytes) {
    ends_.reserve(cells);
    colours_.reserve(cells);
    if (textBytes > 0) texts_.reserve(textBytes);
}

std::string_view ExportSheet::text(int row, int column) const {
    const std::size_t i = index(row, column);
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(texts_).substr(begin, ends_[i] - begin);
}

int SpreadsheetExporter::displayWidth(std::string_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + length > text.size()) length = 1;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        width += isWide(cp) ? 2 : 1;
        i += length;
    }
    return width;
}

std::vector<double> SpreadsheetExporter::fittedWidths(const ExportSheet& sheet) {
    std::vector<int> widest(static_cast<std::size_t>(sheet.columnCount()), 0);
    for (int r = 0; r < sheet.rowCount(); ++r) {
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const std::string_view text = sheet.text(r, c);
            // A text can be no wider than its byte count: skip measuring what cannot win.
            if (static_cast<int>(text.size()) <= widest[c]) continue;
            widest[c] = std::max(widest[c], displayWidth(text));
        }
    }
    std::vector<double> widths;
    for (const int w : widest) widths.push_back(std::clamp(w + 2.0, kMinWidth, kMaxWidth));
    return widths;
}

namespace {

// Fills the sheet into the open workbook; Saved here means "every row written".
ExportOutcome fillWorkbook(lxw_workbook* book, const ExportSheet& sheet,
                           const SpreadsheetExporter::Progress& progress) {
    ExportOutcome outcome;
    lxw_worksheet* worksheet = workbook_add_worksheet(book, "Sheet1");
    if (!worksheet) return failed("the worksheet could not be added");

    const std::vector<double> widths = SpreadsheetExporter::fittedWidths(sheet);
    for (int c = 0; c < sheet.columnCount(); ++c) {
        worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr);
    }
    worksheet_freeze_panes(worksheet, 1, 0);

    std::unordered_map<Colour, lxw_format*> formats;
    auto formatFor = [&](Colour colour) {
        auto found = formats.find(colour);
        if (found != formats.end()) return found->second;
        lxw_format* format = workbook_add_format(book);
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_font_color(format, spreadsheetColour(colour));
        formats.emplace(colour, format);
        return format;
    };

    const int rows = sheet.rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < sheet.columnCount(); ++c) {
            // libxlsxwriter wants terminated strings; the sheet's texts are packed.
            bool cut = false;
            const std::string cell = cellText(sheet.text(r, c), &cut);
            if (cut) ++outcome.truncatedCells;
            const lxw_error error = worksheet_write_string(worksheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                                           cell.c_str(), formatFor(sheet.colour(r, c)));
            if (error != LXW_NO_ERROR) return failed(lxw_strerror(error));
        }
        if (progress && (r + 1) % kProgressRows == 0 && !progress(r + 1, rows)) {
            outcome.status = ExportOutcome::Status::Cancelled;
            return outcome;
        }
    }
    outcome.status = ExportOutcome::Status::Saved;
    return outcome;
}

}  // namespace

ExportOutcome SpreadsheetExporter::write(const ExportSheet& sheet, const std::filesystem::path& target,
                                         const Progress& progress) {
    const auto start = std::chrono::steady_clock::now();
    if (sheet.rowCount() > static_cast<int>(LXW_ROW_MAX) || sheet.columnCount() > LXW_COL_MAX) {
        return failed("the table is larger than a worksheet can hold (1,048,576 rows, 16,384 columns)");
    }
    const std::filesystem::path temporary = temporaryBeside(target);
    {
        // Find out before any work whether the folder takes a new file.
        errno = 0;
        std::ofstream probe(temporary, std::ios::binary | std::ios::trunc);
        if (!probe) {
            const int error = errno;
            return failed(error ? std::generic_category().message(error) : "the file cannot be created");
        }
    }
    ExportOutcome outcome;
    {
        Workbook book(temporary);
        if (!book.get()) {
            outcome = failed("the workbook could not be started (out of memory or no temporary space)");
        } else {
            outcome = fillWorkbook(book.get(), sheet, progress);
            const lxw_error closed = book.close();  // also after a cancel or failure: frees the workbook
            if (outcome.saved() && closed != LXW_NO_ERROR) outcome = failed(lxw_strerror(closed));
        }
    }
    std::error_code error;
    std::string why;
    if (outcome.saved() && !isCompleteZipFile(temporary, &why)) outcome = failed(why);
    if (outcome.saved()) {
        std::filesystem::rename(temporary, target, error);
        if (error) outcome = failed(error.message());
    }
    if (!outcome.saved()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return outcome;
    }
    if (progress) progress(sheet.rowCount(), sheet.rowCount());
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

}  // namespace tarvo
