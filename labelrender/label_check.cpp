/*
 * Collects the reasons why a planned label must not be printed, as sentences for the operator.
 * Codes are measured with the same geometry function the painter uses, so check and print agree as
 * long as both get the same dpi. The work is done in unturned label coordinates, since landscape
 * turning happens only at painting.
 */
#include "labelrender/label_check.h"

#include <QRect>

#include <cstdio>

#include "labelrender/label_painter.h"
#include "labels/barcode_image.h"

namespace tarvo {

namespace {

// Shows one decimal: 50 dots at 203 dpi give "6.3".
std::string millimetres(int dots, int dpi) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", dots * 25.4 / dpi);
    return text;
}

// Reports at most one problem for a code, since each test relies on the ones before it. The order
// also picks the right sentence: missing modules are reported as too long a content, so empty and
// unencodable texts have to be ruled out first.
void checkCode(const PlannedCode& code, int dpi, const QRect& label, std::vector<std::string>& problems) {
    const bool qr = code.kind == CodeKind::Qr;
    const std::string what = qr ? "二维码" : "条形码";
    if (codeTextEmpty(code.text)) {
        problems.push_back(what + "内容为空（" + (qr ? "二维码内容列出的字段" : "条形码内容的字段") + "在这一行没有值）");
        return;
    }
    if (!qr && !barcodeTextEncodable(code.text)) {
        problems.push_back("条形码内容“" + code.text + "”含有中文或其他非英文字符，Code 128 条形码不能编码");
        return;
    }
    if (code.modules.empty()) {
        problems.push_back(what + "内容太长，无法生成" + what + "（" + std::to_string(code.text.size()) + " 字节）");
        return;
    }
    const CodeGeometry g = plannedCodeGeometry(code, dpi);
    const std::string dots = "（" + std::to_string(dpi) + " dpi，每个模块至少 " + std::to_string(kMinDotsPerModule) + " 个点）";
    if (g.fit == CodeFit::TooNarrow) {
        // For a QR code the needed width and height are equal, so one figure describes the square.
        problems.push_back(qr ? "二维码放不进二维码框：框至少要 " + millimetres(g.neededWidth, dpi) + " 毫米见方" + dots
                              : "条形码放不进条形码框：框至少要 " + millimetres(g.neededWidth, dpi) + " 毫米宽" + dots);
        return;
    }
    if (g.fit == CodeFit::TooLow) {
        problems.push_back("条形码框太矮：至少要 " + millimetres(g.neededHeight, dpi) +
                           " 毫米高（条码下方的文字占 2 毫米，可在模板中关闭）");
        return;
    }
    // For a barcode the symbol includes its readable line, so that has to lie on the label too.
    if (!label.contains(g.symbol)) problems.push_back(what + "超出标签边缘，请把它移到标签内或缩小它");
}

}  // namespace

std::vector<std::string> labelProblems(const LabelPrintPlan& plan, int dpi) {
    std::vector<std::string> problems;
    // Paper sizes are in tenths of a millimetre: 500 at 203 dpi is 399.6, so the label is 400 dots
    // wide.
    const QRect label(0, 0, tenthsToDots(plan.paperWidth, dpi), tenthsToDots(plan.paperHeight, dpi));
    if (plan.barcode) checkCode(*plan.barcode, dpi, label, problems);
    if (plan.qr) checkCode(*plan.qr, dpi, label, problems);
    // The drawn symbols are compared, not their boxes: boxes may overlap as long as the centred
    // symbols stay apart. A code that does not fit has no symbol rectangle to compare and was
    // reported above.
    if (plan.barcode && plan.qr && !plan.barcode->modules.empty() && !plan.qr->modules.empty()) {
        const CodeGeometry bars = plannedCodeGeometry(*plan.barcode, dpi);
        const CodeGeometry qr = plannedCodeGeometry(*plan.qr, dpi);
        if (bars.fits() && qr.fits() && bars.symbol.intersects(qr.symbol)) {
            problems.push_back("条形码和二维码重叠，两个都可能扫不出来，请把它们分开");
        }
    }
    for (const std::string& name : plan.outside) problems.push_back("【" + name + "】在标签外，请把它移到标签内或隐藏它");
    for (const PlannedText& text : plan.texts) {
        if (text.font.angle != 0) continue;  // a turned text's extent is not a rectangle on the label
        // Measured with the font and layout flags that paintLabel draws with, so the extent
        // matches the printed text.
        const QSize extent = labelTextExtent(text.font, text.text, dpi);
        const QRect at(tenthsToDots(text.x, dpi), tenthsToDots(text.y, dpi), extent.width(), extent.height());
        // One dot of slack: the extent is rounded up to whole dots.
        if (!label.adjusted(-1, -1, 1, 1).contains(at)) {
            problems.push_back("“" + text.text + "”超出标签边缘，请移动它或缩小字体");
        }
    }
    return problems;
}

}  // namespace tarvo
