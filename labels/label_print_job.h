#pragma once
// What one printed label holds and where, in the printer's units: tenths of a millimetre,
// truncated toward zero, from the top-left corner of the page. The painter draws a plan onto
// any device; the plan itself needs no toolkit, so the geometry is tested on its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/barcode_symbol.h"
#include "labels/label_layout.h"

namespace tarvo {

// The print settings of the editor window, as typed.
struct LabelPageSettings {
    double widthMm = 50;   // decimal values: the inside test uses them
    double heightMm = 30;
    double offsetXMm = 0;  // may be negative
    double offsetYMm = 0;
    bool landscape = false;
};

// Reads the edit boxes leniently (a text that is no number reads as 0).
LabelPageSettings pageSettingsFromTexts(std::string_view width, std::string_view height, std::string_view offsetX,
                                        std::string_view offsetY, bool landscape);

// Label sizes the printing accepts, in millimetres (both sides).
inline constexpr double kMinLabelMm = 1;
inline constexpr double kMaxLabelMm = 1000;
// "" when both texts are numbers from 1 to 1000 (millimetres); otherwise what to tell the
// operator, in Chinese. Checked as the sizes are typed, before anything is printed.
std::string labelSizeProblem(std::string_view width, std::string_view height);

// Paper size: the integer part of the millimetres times ten (50.5 mm -> 500).
int paperTenths(double millimetres);
// A design-surface position in pixels plus an offset in millimetres, in tenths of a millimetre.
int pixelsToTenths(int pixels, double offsetMm = 0);
// The element's top-left corner lies strictly inside the label (1e-7 mm margin).
bool insideLabel(int left, int top, double widthMm, double heightMm);

enum class CodeKind { Barcode, Qr };

struct PlannedCode {
    CodeKind kind = CodeKind::Barcode;
    LabelRect tenths;         // the code's box; the modules are centred in it on whole dots
    std::string text;         // what it encodes; "" is an empty code, which is never printed
    bool showText = false;    // a barcode's readable line under the bars
    SymbolModules modules;    // the encoded symbol; empty when the text cannot be encoded
};

struct PlannedText {
    int x = 0;  // tenths of a millimetre
    int y = 0;
    LabelFont font;
    std::string text;
    std::size_t item = 0;  // index into the layout's items
};

struct LabelPrintPlan {
    int paperWidth = 500;   // tenths of a millimetre, before orientation
    int paperHeight = 300;
    bool landscape = false;
    std::optional<PlannedCode> qr;
    std::optional<PlannedCode> barcode;
    std::vector<PlannedText> texts;
    // Shown items with something to print whose top-left corner lies outside the label.
    std::vector<std::string> outside;
};

enum class PlaceholderTexts {
    Skip,  // printing: an item whose text is its own name has no value and is left out
    Draw,  // the designer: every shown item inside the label is drawn
};

// The plan of one label from the layout (values already applied) and the label data (for the
// barcode's field). Items the designer hides are never on the label. Codes and items pass the
// inside test or are left out (a shown item left out is named in `outside`); the QR code comes
// first, then the barcode, then the texts in item order. Each code's symbol is encoded here.
LabelPrintPlan planLabel(const LabelLayout& layout, const LabelData& data, const LabelPageSettings& page,
                         PlaceholderTexts placeholders = PlaceholderTexts::Skip);

}  // namespace tarvo
