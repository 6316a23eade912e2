#pragma once
// The label's two codes: a Code 128 barcode of one field's GBK bytes and a QR code of several
// fields' values in UTF-8. Each picture is made on a fresh BarcodeSymbol that is dropped
// afterwards. The BMP pictures serve the designer's picture elements; the module rectangles
// serve the painter, which lays them on whole device dots.
#include <string>
#include <string_view>

#include "labels/barcode_symbol.h"
#include "labels/label_layout.h"

namespace tarvo {

// A text with nothing but blanks and line ends: a code of it would carry no value, so it is
// never made (no picture, no modules) and a label holding it is not printed.
bool codeTextEmpty(std::string_view text);
// Code 128 takes ASCII only: a Chinese or other non-ASCII character is never sent as some
// code page's bytes, which scanners would read as other characters.
bool barcodeTextEncodable(std::string_view text);

// Code 128 in zint's data mode of the text's ASCII bytes; empty for an empty or non-ASCII text.
BmpBytes makeBarcodePicture(std::string_view text);
// The QR code's ECI: UTF-8.
inline constexpr int kQrUtf8Eci = 26;

// QR code (height 100, scale 5, ECI 26) of the text as UTF-8; empty for an empty text or one
// too long for a QR code.
BmpBytes makeQrPicture(std::string_view text);

// The same symbols as dark-module rectangles (the barcode with zint's text line under it);
// empty where the pictures are.
SymbolModules makeBarcodeModules(std::string_view text);
SymbolModules makeQrModules(std::string_view text);

// The barcode's text: the label data's value for the field named by barcodeContent.
std::string barcodeContentText(const LabelLayout& layout, const LabelData& data);
// The QR code's text: for each comma-separated name of qrContent (no trimming), the value of
// every item of that name followed by CR LF; "" when no name matches an item (an empty code).
std::string qrContentText(const LabelLayout& layout);

}  // namespace tarvo
