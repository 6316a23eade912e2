#pragma once
// Barcodes and QR codes drawn on whole device dots. The module size is chosen once for a code,
// from its box and the target resolution: every module the same whole number of dots, the
// largest that fits the box, never fewer than kMinDotsPerModule (one-dot modules do not scan
// reliably). The symbol is centred in its box on whole dots and nothing is smoothed, so the
// designer, the preview and the print all show the code at one physical size.
#include <QRect>

#include "labels/barcode_symbol.h"

class QPainter;

namespace tarvo {

inline constexpr int kMinDotsPerModule = 2;
// The readable line under a barcode: its characters are this high, so it stays legible on a
// 203 dpi printer; the bars keep at least kMinBarHeightMm.
inline constexpr double kCodeTextHeightMm = 2.0;
inline constexpr double kCodeTextGapMm = 0.3;
inline constexpr double kMinBarHeightMm = 2.0;

// Whole dots a module gets for a symbol `modules` wide in a space `dots` wide (0 when not even
// one dot fits).
int dotsPerModule(int modules, int dots);
// Millimetres to dots at dpi, rounded up.
int mmToDotsCeil(double mm, double dpi);

enum class CodeFit { Fits, TooNarrow, TooLow, Empty };

struct CodeGeometry {
    CodeFit fit = CodeFit::Empty;
    int moduleDots = 0;
    QRect symbol;       // the modules (device dots); a barcode's bars and its readable line
    int barHeight = 0;  // a barcode's bars, from symbol.top()
    QRect textLine;     // a barcode's readable line (empty when off)
    int textPixels = 0;
    // The smallest box (dots) the symbol needs at kMinDotsPerModule.
    int neededWidth = 0;
    int neededHeight = 0;
    bool fits() const { return fit == CodeFit::Fits; }
};

// The geometry of a symbol in its box (device dots at dpi). showText: a barcode's readable line.
CodeGeometry codeGeometry(const SymbolModules& modules, const QRect& box, double dpi, bool showText);

// Draws the dark modules (and a barcode's readable line) where the geometry says; nothing when
// the symbol does not fit. The painter's coordinates must be device dots (an integer
// translation or a quarter turn is fine).
void drawSymbolModules(QPainter& painter, const SymbolModules& modules, const CodeGeometry& geometry);

}  // namespace tarvo
