// bench-export [rows] [rounds]: writes rows x 12 text columns in 5 colours as an xlsx workbook,
// once through the program's exporter (table copy, fitted widths, temporary file and rename)
// and once with bare libxlsxwriter calls writing the same cells with one format per colour
// (the floor). Each run is a child process of its own, so that its peak memory is its own;
// the rounds alternate and the medians are reported.
// Targets: the exporter within 1.3x of the floor's time, its peak memory under 100 MB.
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "core/path_text.h"
#include "core/table_layout.h"
#include "exchange/export_columns.h"
#include "exchange/spreadsheet_exporter.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;
using bench::statusKb;

namespace {

constexpr int kColumns = 12;
constexpr Colour kColours[5] = {kDefaultTextColour, kGreen, kRed, 0xFF0000, 0x0080FF};


// The cells of one row: ID, IMEI, reference number, status and eight result texts.
void rowTexts(int row, std::mt19937& rng, std::vector<std::string>& out) {
    static const char* kModels[] = {"iPhone 12", "iPhone 13 Pro", "iPhone 14 Pro Max", "iPhone 15", "iPad Air 5"};
    static const char* kColoursText[] = {"黑色", "白色", "午夜色", "星光色", "远峰蓝色"};
    static const char* kStates[] = {"已激活", "未激活", "保修过期", "保修中 (剩余 120 天)", "AppleCare+"};
    out.clear();
    // The header row draws nothing from rng. Both runs seed with 42 and call this for the same
    // rows in the same order, which gives them the same texts.
    if (row == 0) {
        for (const char* title : {"ID", "-IMEI/SN-", "单号", "状态", "型号", "颜色", "容量", "序列号", "激活状态",
                                  "保修状态", "购买日期", "运营商"}) {
            out.emplace_back(title);
        }
        return;
    }
    std::string imei = "35";
    for (int i = 0; i < 13; ++i) imei += static_cast<char>('0' + rng() % 10);
    out.push_back(std::to_string(row));
    out.push_back(imei);
    out.push_back(std::to_string(10000000 + rng() % 90000000));
    out.push_back(row % 17 == 0 ? "拒绝" : "完成");
    out.push_back(kModels[rng() % 5]);
    out.push_back(kColoursText[rng() % 5]);
    // Shifting 64 by 0 to 3 gives 64, 128, 256 or 512.
    out.push_back(std::to_string(64 << (rng() % 4)) + "GB");
    out.push_back("F2LXK" + std::to_string(1000000 + rng() % 9000000));
    out.push_back(kStates[rng() % 3]);
    out.push_back(kStates[2 + rng() % 3]);
    // Year 2020 to 2025, month 01 to 09 and day 10 to 19: the fixed digits in the separators keep
    // the text at ten characters and the date valid without padding.
    out.push_back("20" + std::to_string(20 + rng() % 6) + "-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10));
    out.push_back(rng() % 2 ? "中国移动" : "Unlocked / 无锁");
}

// Column steps of 3 visit all five colours in five neighbouring cells, and the next row starts two
// colours further on. Row 1, column 2 gives 7 + 6 = 13, and 13 % 5 = 3, so the fourth colour.
// runFloor repeats the formula to pick its format, so the two must change together.
Colour cellColour(int row, int column) { return kColours[(row * 7 + column * 3) % 5]; }

struct Measure {
    double seconds = 0;
    long baselineKb = 0;  // resident memory with the data built, before writing
    // High-water mark of resident memory over the whole process. It includes the building of the
    // data, which is why main subtracts baselineKb to show what came on top.
    long peakKb = 0;
};

Measure runFloor(int rows, const std::filesystem::path& file) {
    std::mt19937 rng(42);
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(rows) * kColumns);
    std::vector<std::string> row;
    for (int r = 0; r < rows; ++r) {
        rowTexts(r, rng, row);
        for (auto& text : row) cells.push_back(std::move(text));
    }
    Measure m;
    m.baselineKb = statusKb("VmRSS:");
    const auto start = Clock::now();
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps just the current row in memory and flushes it when a later
    // row begins, so cells have to be written in row order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    const std::string name = pathToUtf8(file);
    lxw_workbook* book = workbook_new_opt(name.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* formats[5];
    for (int i = 0; i < 5; ++i) {
        formats[i] = workbook_add_format(book);
        format_set_align(formats[i], LXW_ALIGN_CENTER);
        const Colour c = kColours[i];
        // Colour holds red in the low byte and blue in the third, while libxlsxwriter wants
        // 0xRRGGBB, so the outer bytes swap: 0x0080FF becomes 0xFF8000, and 0xFF0000 becomes
        // 0x0000FF.
        const lxw_color_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        // libxlsxwriter reads 0 as no colour set, so black has to go in as its own constant.
        format_set_font_color(formats[i], rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            worksheet_write_string(sheet, r, c, cells[static_cast<std::size_t>(r) * kColumns + c].c_str(),
                                   formats[(r * 7 + c * 3) % 5]);
        }
    }
    // Closing assembles the file and frees the book with its sheet and formats, so it belongs
    // inside the timed span and none of them may be used afterwards.
    if (workbook_close(book) != LXW_NO_ERROR) std::fprintf(stderr, "floor: the workbook was not written\n");
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peakKb = statusKb("VmHWM:");
    return m;
}

Measure runExporter(int rows, const std::filesystem::path& file) {
    std::mt19937 rng(42);
    ResultTable table;
    rebuildForService(table, "型号\r\n颜色\r\n容量\r\n序列号\r\n激活状态\r\n保修状态\r\n购买日期\r\n运营商");
    std::vector<std::string> row;
    for (int r = 0; r < rows; ++r) {
        rowTexts(r, rng, row);
        // Row 0, the header, is there after the rebuild and is just overwritten; data rows are
        // appended.
        const int at = r == 0 ? 0 : table.appendRow();
        for (int c = 0; c < kColumns; ++c) {
            // Table columns are shifted by one: text c goes to column c + 1, and column 0 is left
            // alone.
            table.setCellText(at, c + 1, row[c]);
            if (cellColour(r, c) != kDefaultTextColour) table.setTextColour(at, c + 1, cellColour(r, c));
        }
    }
    Measure m;
    m.baselineKb = statusKb("VmRSS:");
    const auto start = Clock::now();
    // The copy out of the table counts towards the time, while filling the table above does not.
    const ExportSheet sheet = ExportSheet::fromTable(table, ExportColumnFilter::textColumns().columns(table));
    const ExportOutcome outcome = SpreadsheetExporter::write(sheet, file);
    if (!outcome.saved()) std::fprintf(stderr, "exporter: %s\n", outcome.reason.c_str());
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peakKb = statusKb("VmHWM:");
    return m;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With 3 values this is index 1, the middle one; with 4 it is index 2, the upper of the two in
    // the middle. The list must not be empty.
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Child: bench-export --child floor|exporter ROWS RESULT_FILE
    if (argc == 5 && std::string(argv[1]) == "--child") {
        const std::string mode = argv[2];
        const int rows = std::atoi(argv[3]);
        const std::filesystem::path result = argv[4];
        const std::filesystem::path file = result.string() + ".xlsx";
        const Measure m = mode == "floor" ? runFloor(rows, file) : runExporter(rows, file);
        // The parent reads these four fields back in this order. file_size throws if there is no
        // workbook, which ends the child abnormally, and the parent then reports a failed run
        // instead of a time.
        std::ofstream(result) << m.seconds << ' ' << m.baselineKb << ' ' << m.peakKb << ' '
                              << std::filesystem::file_size(file) << '\n';
        std::filesystem::remove(file);
        return 0;
    }
    const int dataRows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarvo-bench-export";
    std::filesystem::create_directories(dir);

    std::vector<double> times[2], peaks[2], growth[2];
    double sizes[2] = {0, 0};
    const char* modes[2] = {"floor", "exporter"};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const std::filesystem::path result = dir / (std::string(modes[k]) + ".txt");
            // The child is this same program, started again through argv[0]. The extra row is the
            // header, and the quotes keep paths with spaces together.
            const std::string command = "\"" + std::string(argv[0]) + "\" --child " + modes[k] + " " +
                                        std::to_string(dataRows + 1) + " \"" + result.string() + "\"";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "bench-export: the %s run failed\n", modes[k]);
                return 1;
            }
            double seconds = 0, size = 0;
            long baseline = 0, peak = 0;
            std::ifstream(result) >> seconds >> baseline >> peak >> size;
            times[k].push_back(seconds);
            peaks[k].push_back(peak / 1024.0);
            growth[k].push_back((peak - baseline) / 1024.0);
            sizes[k] = size;
        }
    }
    std::filesystem::remove_all(dir);
    std::printf("bench-export: %d data rows + header x %d columns, 5 colours, %d rounds (medians)\n", dataRows,
                kColumns, rounds);
    std::printf("%-10s %10s %14s %22s %12s\n", "", "time s", "peak RSS MB", "peak over data MB", "file MB");
    for (int k = 0; k < 2; ++k) {
        std::printf("%-10s %10.3f %14.1f %22.1f %12.2f\n", modes[k], median(times[k]), median(peaks[k]),
                    median(growth[k]), sizes[k] / (1024.0 * 1024.0));
    }
    const double ratio = median(times[1]) / median(times[0]);
    std::printf("exporter / floor time: %.2fx (target <= 1.3x); exporter peak %.1f MB (target < 100 MB)\n", ratio,
                median(peaks[1]));
    return 0;
}
