/*
 * Checks the way of a label from layout to print: a sample layout becomes a plan, LabelPdfWriter
 * draws it into a PDF or renderLabelImage into a picture, and the result is decoded and measured
 * dot by dot. A module of a code must cover a whole number of printer dots, which keeps the bars
 * even; the barcode tests measure this with runsAcross. A PDF is built by calling addLabel once
 * for each page and then finish, and without a successful finish no file may remain.
 */
#include "labelrender/label_pdf.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "gui_main.h"
#include "labelrender/code_drawing.h"
#include "labelrender/label_painter.h"
#include "labels/barcode_image.h"
#include "support/decode_codes.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::CodeKind;
using test::decodeSingleCode;
using test::runCommand;
using test::TempDir;

// A 50 × 30 mm label: model and serial number as text, barcode of the serial number across
// the bottom, QR code of serial number and model at the right.
LabelLayout sampleLayout(const std::string& serial, const std::string& model) {
    LabelLayout layout = makeLabelLayout({"序列号", "型号"});
    LabelItem& s = layout.items[0];
    s.left = 10, s.top = 95, s.shown = true, s.value = serial, s.text = serial;
    LabelItem& m = layout.items[1];
    m.left = 10, m.top = 5, m.shown = true, m.showTitle = true, m.value = model;
    // value is the bare content and text is what gets drawn. The title is switched on here, so the
    // text is built from name and value, while the serial number above uses its value as it is.
    m.text = displayText(true, m.name, m.value);
    layout.barcodeRect = {9, 60, 170, 30};
    layout.barcodeContent = "序列号";
    layout.qrRect = {120, 4, 60, 60};
    layout.qrContent = "序列号,型号";
    return layout;
}

LabelPrintPlan samplePlan(const std::string& serial, const std::string& model, LabelPageSettings page = {}) {
    const LabelLayout layout = sampleLayout(serial, model);
    LabelData data;
    // The model is not in the data, yet the tests expect it in the QR code, so planLabel has to
    // take it from the layout's item.
    data.set("序列号", serial);
    return planLabel(layout, data, page);
}

// Widths of the dark and light runs across one row of the image, from the first dark pixel
// to the last, inside [from, to).
std::vector<int> runsAcross(const QImage& image, int y, int from, int to) {
    // start stays -1 until the first dark pixel, so the light margin before it is skipped, and
    // each change of colour closes a run. For light, light, dark, dark, light, dark, light the
    // result is 2, 1, 1.
    std::vector<int> runs;
    bool dark = false;
    int start = -1;
    int lastDark = -1;
    for (int x = from; x < to; ++x) {
        const bool d = qGray(image.pixel(x, y)) < 128;
        if (d) lastDark = x;
        if (start < 0) {
            if (d) start = x, dark = true;
            continue;
        }
        if (d != dark) {
            runs.push_back(x - start);
            start = x;
            dark = d;
        }
    }
    // Closes a dark run that reaches the end of the range. If the row ends light, lastDark lies
    // before start and the light margin is dropped.
    if (start >= 0 && lastDark >= start) runs.push_back(lastDark + 1 - start);
    return runs;
}

TEST(LabelPdf, PagesDecodeAtLabelPrinterResolutions) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> rows = {{"F2LXK0ABHG7F", "iPhone 13"},
                                                                   {"356789012345678", "型号甲"}};
    for (const int dpi : {203, 300}) {
        const auto pdf = dir / ("labels" + std::to_string(dpi) + ".pdf");
        LabelPdfWriter writer(pdf, dpi);
        for (const auto& [serial, model] : rows) ASSERT_TRUE(writer.addLabel(samplePlan(serial, model))) << writer.error();
        ASSERT_TRUE(writer.finish()) << writer.error();
        EXPECT_EQ(writer.pageCount(), 2);

        const std::string prefix = (dir / ("page" + std::to_string(dpi))).string();
        ASSERT_TRUE(runCommand("pdftoppm -r " + std::to_string(dpi) + " -png '" + pdf.string() + "' '" + prefix + "'"));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // pdftoppm numbers the pages from 1, and with only two pages it uses a single digit.
            const std::filesystem::path png = prefix + "-" + std::to_string(i + 1) + ".png";
            ASSERT_TRUE(std::filesystem::exists(png)) << png;
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Code128).value_or("?"), rows[i].first) << dpi;
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Qr).value_or("?"), rows[i].first + "\r\n" + rows[i].second + "\r\n")
                << dpi;

            // Every bar and gap of the barcode is a whole number of module widths.
            const QImage image(QString::fromStdString(png.string()));
            ASSERT_FALSE(image.isNull());
            // PDF pages are whole points: 50 mm becomes 142 pt.
            EXPECT_NEAR(image.width(), 142.0 * dpi / 72, 1);
            const LabelPrintPlan plan = samplePlan(rows[i].first, rows[i].second);
            const SymbolModules bars = makeBarcodeModules(rows[i].first);
            // The strip to measure comes from the plan through the same conversion to dots, and
            // the row lies halfway down the box, above the readable line.
            const int left = tenthsToDots(plan.barcode->tenths.left, dpi);
            const int width = tenthsToDots(plan.barcode->tenths.width, dpi);
            const int y = tenthsToDots(plan.barcode->tenths.top + plan.barcode->tenths.height / 2, dpi);
            const int module = dotsPerModule(bars.width, width);
            const std::vector<int> runs = runsAcross(image, y, left, left + width);
            int total = 0;
            for (int run : runs) {
                EXPECT_EQ(run % module, 0) << "run " << run << " at " << dpi << " dpi, module " << module;
                total += run;
            }
            // Whole multiples alone would not show a lost bar. The runs go from the first bar to
            // the last, so their sum must be all the modules of the symbol.
            EXPECT_EQ(total, bars.width * module);
        }
    }
}

TEST(LabelPdf, PageSizeAndOrientation) {
    LabelPageSettings page;
    // A width with half a millimetre comes out as 50, not 51.
    page.widthMm = 50.5;
    QPageLayout layout = labelPageLayout(samplePlan("A", "B", page));
    EXPECT_EQ(layout.fullRect(QPageLayout::Millimeter).size(), QSizeF(50, 30));
    page.landscape = true;
    layout = labelPageLayout(samplePlan("A", "B", page));
    EXPECT_EQ(layout.fullRect(QPageLayout::Millimeter).size(), QSizeF(30, 50));

    TempDir dir;
    const auto pdf = dir / "landscape.pdf";
    LabelPdfWriter writer(pdf, 300);
    ASSERT_TRUE(writer.addLabel(samplePlan("A", "B", page)));
    ASSERT_TRUE(writer.finish());
    // 30 mm are 85.04 points and 50 mm are 141.7, which pdfinfo shows here as 85 and 142. The
    // shell returns the result of grep, the last command of the pipe, so the call succeeds only if
    // the size matches.
    ASSERT_TRUE(runCommand("pdfinfo '" + pdf.string() + "' | grep -q 'Page size: *85 x 142 pts'"));
}

TEST(LabelPdf, FailedWriteIsReportedAndLeavesNoFile) {
    TempDir dir;
    LabelPdfWriter writer(dir / "missing-folder/x.pdf", 300);
    // The missing folder shows at the first label, and finish must then fail as well and not
    // report a file.
    EXPECT_FALSE(writer.addLabel(samplePlan("A", "B")));
    EXPECT_NE(writer.error().find("cannot write"), std::string::npos);
    EXPECT_FALSE(writer.finish());

    LabelPdfWriter empty(dir / "empty.pdf", 300);
    // With no label added there is no page to write, so finish fails and creates no file.
    EXPECT_FALSE(empty.finish());
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.pdf"));
    {
        // Destroyed at the end of this block without finish, which has to throw away the page
        // already drawn. The folder is therefore looked at only after the block.
        LabelPdfWriter abandoned(dir / "abandoned.pdf", 300);
        ASSERT_TRUE(abandoned.addLabel(samplePlan("A", "B")));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LabelPainter, ThePreviewPictureAtPrinterResolution) {
    // The preview: the page as a picture at the printer's dots (203 dpi here).
    LabelPrintPlan plan = samplePlan("F2LXK0ABHG7F", "X");
    LabelPaintOptions options;
    options.selectedCode = LabelPaintOptions::Code::Barcode;
    const QImage image = renderLabelImage(plan, 203, options);
    // Sizes are in tenths of a millimetre: 500 and 300 make about 400 by 240 dots at 203 dpi.
    EXPECT_EQ(image.size(), QSize(tenthsToDots(500, 203), tenthsToDots(300, 203)));
    // The barcode's modules sit on whole dots, at least two a module.
    const SymbolModules bars = makeBarcodeModules("F2LXK0ABHG7F");
    const QRect box = codeBoxDots(*plan.barcode, 203);
    const int module = dotsPerModule(bars.width, box.width());
    EXPECT_GE(module, kMinDotsPerModule);
    // 20 dots below the top of the box the row crosses the bars. right() is the last dot inside,
    // and the range ends before its upper bound, hence the + 1.
    const std::vector<int> runs = runsAcross(image, box.top() + 20, box.left(), box.right() + 1);
    int total = 0;
    for (int run : runs) {
        EXPECT_EQ(run % module, 0) << run;
        total += run;
    }
    EXPECT_EQ(total, bars.width * module);
    // The selection mark is magenta, just outside the barcode's box.
    EXPECT_EQ(image.pixelColor(box.left() - 1, box.top() + 20), QColor(255, 0, 255));
    // The text of the model was written at its place (10, 5 design pixels).
    bool ink = false;
    // Any dark dot within 60 by 30 dots of the text's corner will do, because where the letters
    // start inside that area depends on the font.
    const int x0 = tenthsToDots(pixelsToTenths(10), 203), y0 = tenthsToDots(pixelsToTenths(5), 203);
    for (int y = y0; y < y0 + 30 && !ink; ++y)
        for (int x = x0; x < x0 + 60 && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);

    const QSize extent = labelTextExtent(LabelFont{}, "型号:X");
    EXPECT_GT(extent.width(), 10);
    EXPECT_GT(extent.height(), 5);
}

TEST(CodeDrawing, TheReadableLineIsTwoMillimetresOrOff) {
    const SymbolModules bars = makeBarcodeModules("F2LXK0ABHG7F");
    const QRect box(0, 0, 400, 80);  // 50 x 10 mm at 203 dpi
    const CodeGeometry with = codeGeometry(bars, box, 203, true);
    ASSERT_TRUE(with.fits());
    // Dots times 25.4 / 203 are millimetres. Two millimetres are 15.98 dots, so the line needs at
    // least 16.
    EXPECT_GE(with.textPixels * 25.4 / 203, kCodeTextHeightMm);
    // Strictly less, so at least one dot stays free between the bars and the text.
    EXPECT_LT(with.barHeight, box.height() - with.textPixels);
    const CodeGeometry without = codeGeometry(bars, box, 203, false);
    EXPECT_EQ(without.barHeight, box.height());
    EXPECT_TRUE(without.textLine.isEmpty());
    // The line drawn is legible: its ink stands at least 2 mm high... less a dot of rounding.
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // 7992 dots a metre are 203 dpi (203 / 0.0254), the resolution the geometry was worked out
    // for.
    image.setDotsPerMeterX(7992);
    image.setDotsPerMeterY(7992);
    {
        // The painter ends with this block, so the drawing is finished before the pixels are read.
        QPainter painter(&image);
        drawSymbolModules(painter, bars, with);
    }
    int top = -1, bottom = -1;
    // Finds the first and last row with ink, where one dark dot is enough for a row. The search
    // starts two dots above the text line, so the bars must have ended by then or they would count
    // as text.
    for (int y = with.textLine.top() - 2; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0);
    // The rows with ink number bottom - top + 1; the further one is the dot of rounding allowed.
    EXPECT_GE((bottom - top + 2) * 25.4 / 203, kCodeTextHeightMm) << top << ".." << bottom;
}

TEST(CodeDrawing, DotsPerModule) {
    // The quotient is cut to whole dots: 170 / 79 is 2.15 and gives 2, while 63 / 21 is exactly 3.
    // A symbol without modules gives 0 and no division by zero.
    EXPECT_EQ(dotsPerModule(79, 170), 2);
    EXPECT_EQ(dotsPerModule(79, 78), 0);  // not even one dot: the code does not fit
    EXPECT_EQ(dotsPerModule(21, 63), 3);
    EXPECT_EQ(dotsPerModule(0, 63), 0);
}

}  // namespace
}  // namespace tarvo
