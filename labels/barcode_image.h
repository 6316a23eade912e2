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

// What an empty text encodes instead.
inline constexpr std::string_view kEmptyCodeText = "123456789";

// Code 128 in zint's data mode of the text's GBK bytes ("123456789" when empty).
BmpBytes makeBarcodePicture(std::string_view text);
// The QR code's ECI: UTF-8.
inline constexpr int kQrUtf8Eci = 26;

// QR code (height 100, scale 5, ECI 26) of the text as UTF-8 ("123456789" when empty).
BmpBytes makeQrPicture(std::string_view text);

// The same symbols as dark-module rectangles (the barcode with zint's text line under it).
SymbolModules makeBarcodeModules(std::string_view text);
SymbolModules makeQrModules(std::string_view text);

// The barcode's text: the label data's value for the field named by barcodeContent.
std::string barcodeContentText(const LabelLayout& layout, const LabelData& data);
// The QR code's text: for each comma-separated name of qrContent (no trimming), the value of
// every item of that name followed by CR LF; "" when no name matches an item.
std::string qrContentText(const LabelLayout& layout);

}  // namespace tarvo
