#pragma once
// Barcodes and QR codes drawn on whole device dots: every module is the same whole number of
// dots wide (the largest that fits the rectangle, at least one), the symbol is centred in the
// rectangle on whole dots, and nothing is smoothed. A bitmap stretched to a printer's
// resolution would get bars one or two dots wide at random, which scanners reject.
#include <QRect>

#include "labels/barcode_symbol.h"

class QPainter;

namespace tarvo {

// Dots a module is drawn with, for a symbol `modules` wide in a space `dots` wide.
int dotsPerModule(int modules, int dots);

// Draws the dark modules of the symbol into `target` (device dots). A linear symbol's bars and
// its text line share the rectangle's height in zint's proportions (as the stretched picture
// shows them); a two-dimensional symbol keeps square modules. The painter's
// coordinates must be device dots (an integer translation is fine).
void drawSymbolModules(QPainter& painter, const SymbolModules& modules, const QRect& target);

}  // namespace tarvo
