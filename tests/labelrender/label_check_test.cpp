// Every label is checked before it prints: what passes prints and scans as the row's value,
// what fails is refused with its reason, and nothing ever prints a stand-in code. The preview
// picture is the printed page.
#include "labelrender/label_check.h"

#include <QImage>

#include <gtest/gtest.h>

#include "gui_main.h"
#include "labelrender/label_painter.h"
#include "labelrender/label_pdf.h"
#include "labels/label_data.h"
#include "support/decode_codes.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::CodeKind;
using test::decodeSingleCode;
using test::runCommand;
using test::TempDir;

// What a case may change about the label: the two code boxes, as left, top, width and height, and
// whether the barcode has a readable line. The defaults give a label that prints.
struct Design {
    LabelRect barcode{9, 60, 170, 30};
    LabelRect qr{120, 2, 56, 56};
    bool barcodeText = true;
};

// A 50 × 30 mm label: the model as text, the serial number as barcode, serial and model in the QR.
LabelPrintPlan plan(const std::string& serial, const std::string& model, const Design& design = {},
                    LabelPageSettings page = {}) {
    LabelLayout layout = makeLabelLayout({"序列号", "型号"});
    layout.barcodeRect = design.barcode;
    layout.barcodeText = design.barcodeText;
    layout.barcodeContent = "序列号";
    layout.qrRect = design.qr;
    // Two names parted by a comma. The QR code then holds the value of each, in this order and
    // each followed by CR LF, as the decoding checks expect.
    layout.qrContent = "序列号,型号";
    LabelItem& m = layout.items[1];
    m.left = 10, m.top = 5, m.shown = true;
    LabelData data;
    data.set("序列号", serial);
    data.set("型号", model);
    // The values go into the layout before the plan is made, since planLabel works from both the
    // layout and the data.
    applyLabelData(layout, data);
    return planLabel(layout, data, page);
}

// The page drawn into a PDF at dpi and rendered back at dpi, as a PNG.
std::filesystem::path printedPage(const LabelPrintPlan& p, int dpi, const TempDir& dir, const std::string& name) {
    const auto pdf = dir / (name + ".pdf");
    // The PDF is drawn and rendered at the same dpi, so that one printer dot becomes about one
    // pixel and the code modules keep their shape.
    LabelPdfWriter writer(pdf, dpi);
    EXPECT_TRUE(writer.addLabel(p) && writer.finish()) << writer.error();
    const std::string prefix = (dir / name).string();
    // With -singlefile pdftoppm adds no page number to the name, so the picture is the prefix plus
    // ".png", the path returned below.
    EXPECT_TRUE(runCommand("pdftoppm -singlefile -r " + std::to_string(dpi) + " -png '" + pdf.string() + "' '" + prefix + "'"));
    return prefix + ".png";
}

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems) text += p + "\n";
    return text;
}

struct Case {
    const char* name;
    std::string serial;
    std::string model;
    int dpi;
    Design design;
    // A piece of the expected reason, looked for anywhere in the problems joined together.
    const char* refusal;  // nullptr: the label prints
};

// GoogleTest calls this to show a parameter; without it a failure would list the bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LabelCheckTable : public testing::TestWithParam<Case> {};

TEST_P(LabelCheckTable, PrintsTheRowsValueOrIsRefusedWithItsReason) {
    const Case& c = GetParam();
    const LabelPrintPlan p = plan(c.serial, c.model, c.design);
    const std::vector<std::string> problems = labelProblems(p, c.dpi);
    // A label to be refused ends here and is never rendered. Other problems may be reported beside
    // the expected one.
    if (c.refusal) {
        EXPECT_NE(joined(problems).find(c.refusal), std::string::npos) << joined(problems);
        return;
    }
    ASSERT_TRUE(problems.empty()) << joined(problems);
    TempDir dir;
    const auto png = printedPage(p, c.dpi, dir, c.name);
    // A code that cannot be decoded turns into "?", which no case has as its value, so the
    // comparison fails and shows it.
    EXPECT_EQ(decodeSingleCode(png, CodeKind::Code128).value_or("?"), c.serial);
    EXPECT_EQ(decodeSingleCode(png, CodeKind::Qr).value_or("?"), c.serial + "\r\n" + c.model + "\r\n");
}

// Code 128 needs 11 modules a character and 13 for the stop sign: with start and check characters
// that is 42 × 11 + 13 = 475 modules. The whole 50 mm label has only about 400 dots at 203 dpi, so
// not even one dot a module would fit.
const std::string kLongSerial(40, 'A');

// Some cases work as pairs. The box 12 high prints without the readable line and is refused with
// it, and an empty serial number spoils the barcode alone, while the QR code is empty only when
// the model is missing too. A case's name becomes the test's name and the name of its PDF and PNG,
// so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelCheckTable,
    testing::Values(
        Case{"SerialAt203", "F2LXK0ABHG7F", "iPhone 13", 203, {}, nullptr},
        Case{"ImeiAt300", "356789012345678", "型号甲", 300, {}, nullptr},
        Case{"NoReadableLineInALowBox", "F2LXK0ABHG7F", "X", 203, {{9, 60, 170, 12}, {120, 2, 56, 56}, false}, nullptr},
        Case{"EmptySerial", "", "iPhone 13", 300, {}, "条形码内容为空"},
        Case{"NothingForTheQr", "", "", 300, {}, "二维码内容为空"},
        Case{"ChineseInCode128", "序列号甲", "X", 300, {}, "Code 128"},
        Case{"FortyCharactersTooWide", kLongSerial, "X", 203, {}, "条形码放不进条形码框"},
        Case{"OneDotModules", "F2LXK0ABHG7F", "X", 203, {{9, 60, 60, 30}, {120, 2, 56, 56}, true}, "条形码放不进条形码框"},
        Case{"OversizedQr", "S1", std::string(3600, 'q'), 300, {}, "二维码内容太长"},
        Case{"QrBoxTooSmall", "S1", std::string(600, 'q'), 203, {}, "二维码放不进二维码框"},
        Case{"LowBoxWithReadableLine", "F2LXK0ABHG7F", "X", 203, {{9, 60, 170, 12}, {120, 2, 56, 56}, true}, "条形码框太矮"},
        Case{"CodesOverlap", "F2LXK0ABHG7F", "X", 300, {{9, 50, 170, 30}, {120, 4, 60, 60}, true}, "条形码和二维码重叠"},
        Case{"BarcodePastTheEdge", "F2LXK0ABHG7F", "X", 300, {{60, 60, 170, 30}, {120, 2, 56, 56}, true}, "条形码超出标签边缘"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LabelCheck, ShownTextOutsideTheLabelIsRefusedHiddenTextIsNeverPrinted) {
    LabelLayout layout = makeLabelLayout({"序列号", "型号", "颜色"});
    // No content is set for either code. The second plan below has no problems, so codes in this
    // state do not get a label refused for lying outside.
    layout.barcodeRect = layout.qrRect = {400, 400, 10, 10};  // off the label
    LabelItem& model = layout.items[1];
    model.left = 150, model.top = 5, model.shown = true;  // runs past the right edge
    LabelItem& colour = layout.items[2];
    colour.left = 10, colour.top = 40, colour.shown = false;  // hidden, though on the label
    LabelData data;
    data.set("型号", "MODEL-RUNS-PAST-THE-EDGE");
    data.set("颜色", "HIDDENCOLOUR");
    applyLabelData(layout, data);
    EXPECT_NE(joined(labelProblems(planLabel(layout, data, {}), 300)).find("超出标签边缘"), std::string::npos);

    // Moved to the left, the same text fits. The layout has changed, so the data is applied again
    // and a new plan is made.
    model.left = 10;
    applyLabelData(layout, data);
    const LabelPrintPlan p = planLabel(layout, data, {});
    ASSERT_TRUE(labelProblems(p, 300).empty()) << joined(labelProblems(p, 300));
    TempDir dir;
    const auto pdf = dir / "hidden.pdf";
    LabelPdfWriter writer(pdf, 300);
    ASSERT_TRUE(writer.addLabel(p) && writer.finish());
    ASSERT_TRUE(runCommand("pdftotext '" + pdf.string() + "' '" + (dir / "hidden.txt").string() + "'"));
    // grep succeeds only on a match. Finding the shown text first proves that text can be read out
    // of this PDF at all; without that, the missing hidden text would prove nothing.
    EXPECT_TRUE(runCommand("grep -q MODEL-RUNS-PAST-THE-EDGE '" + (dir / "hidden.txt").string() + "'"));
    EXPECT_FALSE(runCommand("grep -q HIDDENCOLOUR '" + (dir / "hidden.txt").string() + "'"));
}

// The bounding box of the dark dots inside `area` of an image.
QRect inkBox(const QImage& image, const QRect& area) {
    QRect box;
    // The area is cut to the image, and the bounds are inclusive because bottom() and right() of a
    // QRect are its last dots. The box starts empty and grows by one dot at a time, so it stays
    // empty if nothing is darker than mid grey.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST(LabelPreview, CodesInThePreviewPictureLieWhereThePdfPrintsThem) {
    for (const int dpi : {203, 300}) {
        const LabelPrintPlan p = plan("F2LXK0ABHG7F", "iPhone SE 2");
        const QImage preview = renderLabelImage(p, dpi);
        TempDir dir;
        const QImage printed(QString::fromStdString(printedPage(p, dpi, dir, "page").string()));
        ASSERT_FALSE(printed.isNull());
        for (const PlannedCode* code : {&*p.barcode, &*p.qr}) {
            const QRect area = codeBoxDots(*code, dpi);
            const QRect a = inkBox(preview, area);
            const QRect b = inkBox(printed, area);
            // Checked first, because the edges of an empty box say nothing about where a code
            // lies.
            ASSERT_FALSE(a.isEmpty());
            // One dot of slack allows for rounding, as the PDF is measured in points and the
            // preview in dots.
            EXPECT_LE(std::abs(a.left() - b.left()), 1) << dpi;
            EXPECT_LE(std::abs(a.top() - b.top()), 1) << dpi;
            EXPECT_LE(std::abs(a.right() - b.right()), 1) << dpi;
            EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1) << dpi;
        }
    }
}

TEST(LabelPreview, LandscapeTurnsTheContentOntoTheTurnedPage) {
    LabelPageSettings page;
    page.landscape = true;
    const LabelPrintPlan p = plan("F2LXK0ABHG7F", "iPhone 13", {}, page);
    ASSERT_TRUE(labelProblems(p, 300).empty());
    TempDir dir;
    const auto png = printedPage(p, 300, dir, "landscape");
    const QImage printed(QString::fromStdString(png.string()));
    EXPECT_LT(printed.width(), printed.height());  // a 30 × 50 mm page
    EXPECT_EQ(decodeSingleCode(png, CodeKind::Code128).value_or("?"), "F2LXK0ABHG7F");
    EXPECT_EQ(decodeSingleCode(png, CodeKind::Qr).value_or("?"), "F2LXK0ABHG7F\r\niPhone 13\r\n");
    // The preview shows the same turned page.
    const QImage preview = renderLabelImage(p, 300);
    // 30 mm at 300 dpi are 30 / 25.4 × 300 = 354.3 dots and 50 mm are 590.6, rounded to 354 and
    // 591.
    EXPECT_EQ(preview.size(), QSize(354, 591));
    const auto previewPng = dir / "preview.png";
    // The decoder reads picture files, so the preview is saved before it can be scanned.
    ASSERT_TRUE(preview.save(QString::fromStdString(previewPng.string())));
    EXPECT_EQ(decodeSingleCode(previewPng, CodeKind::Code128).value_or("?"), "F2LXK0ABHG7F");
    EXPECT_EQ(decodeSingleCode(previewPng, CodeKind::Qr).value_or("?"), "F2LXK0ABHG7F\r\niPhone 13\r\n");
}

TEST(LabelPreview, AnEmptyCodeShowsAMarkThatScansAsNothing) {
    const LabelPrintPlan p = plan("", "");
    LabelPaintOptions options;
    // Asks for a mark in place of a code that cannot be drawn.
    options.problemMarks = true;
    TempDir dir;
    const auto png = dir / "empty.png";
    ASSERT_TRUE(renderLabelImage(p, 300, options).save(QString::fromStdString(png.string())));
    EXPECT_FALSE(decodeSingleCode(png, CodeKind::Code128).has_value());
    EXPECT_FALSE(decodeSingleCode(png, CodeKind::Qr).has_value());
    // The two checks above would also pass on a blank picture, so this one demands ink in the
    // barcode's box.
    EXPECT_FALSE(inkBox(renderLabelImage(p, 300, options), codeBoxDots(*p.barcode, 300)).isEmpty());
}

}  // namespace
}  // namespace tarvo
