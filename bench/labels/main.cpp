// bench-labels: fills the default template from 1,000 results rows, checks every label and
// writes them as one PDF at 300 dpi (one page per label, codes on whole dots), as "打印选中" or
// tarvo-cli labels do.
// Reports the time per label, the file size and the peak resident memory.
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/process_memory.h"
#include "core/table_layout.h"
#include "labelrender/fonts.h"
#include "labelrender/label_check.h"
#include "labelrender/label_pdf.h"
#include "labels/label_data.h"
#include "labels/label_template.h"

using namespace tarvo;
using bench::statusKb;

namespace {

constexpr int kLabels = 1000;
constexpr int kDpi = 300;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    installCjkFontSubstitutes();

    ResultTable table;
    rebuildForService(table, "序列号\r\n型号\r\n颜色\r\n容量\r\n充电\r\n健康");
    for (int i = 0; i < kLabels; ++i) {
        const int row = appendRecord(table, std::to_string(356789012300000LL + i));
        table.setCellText(row, col::kStatus, "完成");
        const std::string values[] = {"F2LXK" + std::to_string(1000000 + i), "iPhone 13 Pro 型号甲", "远峰蓝色",
                                      "256GB", std::to_string(300 + i % 500) + "次", std::to_string(80 + i % 20) + "%"};
        for (int k = 0; k < 6; ++k) table.setCellText(row, col::kFirstResult + k, values[k]);
    }
    LabelLayout layout = makeLabelLayout({"序列号", "型号", "颜色", "容量", "充电", "健康", "IMEI"});
    applyTemplateEntries(defaultTemplateEntries(), layout);
    layout.qrRect = {124, 4, 60, 60};  // the default QR lies off a 50 mm label; bring it on
    LabelPageSettings page;

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench-labels.pdf";
    const long baseKb = statusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    LabelPdfWriter writer(file, kDpi);
    int refused = 0;
    for (int row = 1; row < table.rowCount(); ++row) {
        const LabelData data = buildRowLabelData(table, row, {2026, 1, 31, 14, 5, 0}, {});
        applyLabelData(layout, data);
        const LabelPrintPlan plan = planLabel(layout, data, page);
        if (!labelProblems(plan, kDpi).empty()) {
            ++refused;
            continue;
        }
        if (!writer.addLabel(plan)) break;
    }
    const bool ok = writer.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "bench-labels: %s\n", writer.error().c_str());
        return 1;
    }
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    std::printf("labels: %d pages at %d dpi (%d refused by the check) in %.2f s: %.2f ms per label, %.1f KB of PDF "
                "per label\n",
                writer.pageCount(), kDpi, refused, seconds, seconds * 1000 / kLabels, bytes / 1024.0 / kLabels);
    std::printf("memory: %ld KB resident before, peak %ld KB\n", baseKb, statusKb("VmHWM:"));
    std::filesystem::remove(file, ec);
    return 0;
}
