/*
 * Works out where the parts of one label land on paper, converting design pixels to tenths of a
 * millimetre. planLabel is the centre: it sizes the paper, has planCode place and encode the two
 * codes, then walks the items. Position tests use the page size in millimetres and ignore the
 * print offsets, which are added only in the conversion. The helpers for typed sizes feed it but
 * keep no state.
 */
#include "labels/label_print_job.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/leading_number.h"
#include "labels/barcode_image.h"

namespace tarvo {

namespace {

// Keeps rounding from letting in a corner that lies on the edge: 378 pixels are 100 mm, so on a
// 100 mm label that corner counts as outside.
constexpr double kInsideMargin = 0.0000001;

// Clamps first because converting an out-of-range double to int is undefined. The negated
// comparisons also catch NaN, which ends up as the int minimum.
int truncated(double value) {
    if (!(value > std::numeric_limits<int>::min()) || !(value < std::numeric_limits<int>::max())) {
        return value > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    }
    return static_cast<int>(std::trunc(value));
}

std::optional<PlannedCode> planCode(CodeKind kind, const LabelRect& rect, std::string text,
                                    const LabelPageSettings& page) {
    if (!insideLabel(rect.left, rect.top, page.widthMm, page.heightMm)) return std::nullopt;
    PlannedCode code;
    code.kind = kind;
    code.tenths = {pixelsToTenths(rect.left, page.offsetXMm), pixelsToTenths(rect.top, page.offsetYMm),
                   pixelsToTenths(rect.width), pixelsToTenths(rect.height)};
    code.text = std::move(text);
    // An empty text still yields a placed code, only without modules, so the caller can tell it
    // from a code outside the label (nullopt).
    if (!codeTextEmpty(code.text)) {
        code.modules = kind == CodeKind::Qr ? makeQrModules(code.text) : makeBarcodeModules(code.text);
    }
    return code;
}

}  // namespace

LabelPageSettings pageSettingsFromTexts(std::string_view width, std::string_view height, std::string_view offsetX,
                                        std::string_view offsetY, bool landscape) {
    return {leadingNumber(width), leadingNumber(height), leadingNumber(offsetX), leadingNumber(offsetY),
            landscape};
}

std::string labelSizeProblem(std::string_view width, std::string_view height) {
    for (const auto& [text, what] : {std::pair{width, "宽度"}, std::pair{height, "高度"}}) {
        std::string_view t = text;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        double value = 0;
        // from_chars stops at the first character it cannot use, so the end check below is what
        // refuses "50mm". It also accepts "nan", which the negated range test then rejects.
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (t.empty() || error != std::errc() || end != t.data() + t.size()) {
            return std::string("标签") + what + "请填写数字（毫米，1 到 1000）。";
        }
        if (!(value >= kMinLabelMm && value <= kMaxLabelMm)) {
            return std::string("标签") + what + "要在 1 到 1000 毫米之间，现在是 " + std::string(t) + " 毫米。";
        }
    }
    return {};
}

int paperTenths(double millimetres) { return truncated(millimetres) * 10; }

// Truncates once, after adding the offset: 100 pixels are 264.55 tenths and give 264, and with an
// offset of -1.5 mm 249.55 gives 249.
int pixelsToTenths(int pixels, double offsetMm) { return truncated(pixels / kPixelsPerMm * 10 + offsetMm * 10); }

bool insideLabel(int left, int top, double widthMm, double heightMm) {
    return left / kPixelsPerMm - widthMm < -kInsideMargin && top / kPixelsPerMm - heightMm < -kInsideMargin;
}

LabelPrintPlan planLabel(const LabelLayout& layout, const LabelData& data, const LabelPageSettings& page,
                         PlaceholderTexts placeholders) {
    LabelPrintPlan plan;
    plan.paperWidth = paperTenths(page.widthMm);
    plan.paperHeight = paperTenths(page.heightMm);
    plan.landscape = page.landscape;
    plan.qr = planCode(CodeKind::Qr, layout.qrRect, qrContentText(layout), page);
    plan.barcode = planCode(CodeKind::Barcode, layout.barcodeRect, barcodeContentText(layout, data), page);
    if (plan.barcode) plan.barcode->showText = layout.barcodeText;
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const LabelItem& item = layout.items[i];
        if (!item.shown) continue;
        // Comes before the position test, so an item without a value is not reported in `outside`.
        if (placeholders == PlaceholderTexts::Skip && item.text == item.name) continue;
        if (!insideLabel(item.left, item.top, page.widthMm, page.heightMm)) {
            plan.outside.push_back(item.name);
            continue;
        }
        plan.texts.push_back({pixelsToTenths(item.left, page.offsetXMm), pixelsToTenths(item.top, page.offsetYMm),
                              item.font, item.text, i});
    }
    return plan;
}

}  // namespace tarvo
