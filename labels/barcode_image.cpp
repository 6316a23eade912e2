/*
 * Produces the content and the symbols of a label's barcode and QR code. Each make function first
 * checks its text, then sets up a fresh symbol, encodes the text and takes either a picture or
 * module rectangles from it. A failure at any of these steps gives an empty result. Both outputs
 * of a code share the same preparation, so they carry the same symbol.
 */
#include "labels/barcode_image.h"

#include <zint.h>

#include <algorithm>

namespace tarvo {

namespace {

// Settings of the two recipes, in the order the pictures have always been made with.
bool prepareBarcode(BarcodeSymbol& symbol) {
    // The symbol must exist before the settings, since the setters do nothing without one.
    if (!symbol.create()) return false;
    symbol.setInputMode(DATA_MODE);
    symbol.setSymbology(BARCODE_CODE128);
    return true;
}

bool prepareQr(BarcodeSymbol& symbol) {
    if (!symbol.create()) return false;
    symbol.setHeight(100);
    symbol.setScale(5.0);
    symbol.setSymbology(BARCODE_QRCODE);
    // ECI 26 tells the reader the bytes are UTF-8; without it readers guess, and read many
    // Chinese texts as Shift JIS.
    symbol.setEci(kQrUtf8Eci);
    return true;
}

// Warnings lie below ZINT_ERROR and count as success. kSymbolEmptyInput is 6, above that limit of
// 5, so empty input counts as failure.
bool encoded(BarcodeSymbol& symbol, std::string_view bytes) { return symbol.encode(bytes) < ZINT_ERROR; }

bool barcodeMakeable(std::string_view text) { return !codeTextEmpty(text) && barcodeTextEncodable(text); }

}  // namespace

// An empty text also gives true, as all_of holds for an empty range.
bool codeTextEmpty(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

bool barcodeTextEncodable(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

BmpBytes makeBarcodePicture(std::string_view text) {
    BarcodeSymbol symbol;
    if (!barcodeMakeable(text) || !prepareBarcode(symbol) || !encoded(symbol, text)) return {};
    return symbol.toPicture(0);
}

BmpBytes makeQrPicture(std::string_view text) {
    BarcodeSymbol symbol;
    if (codeTextEmpty(text) || !prepareQr(symbol) || !encoded(symbol, text)) return {};
    return symbol.toPicture(0);
}

SymbolModules makeBarcodeModules(std::string_view text) {
    BarcodeSymbol symbol;
    if (!barcodeMakeable(text) || !prepareBarcode(symbol) || !encoded(symbol, text)) return {};
    return symbol.toModules();
}

SymbolModules makeQrModules(std::string_view text) {
    BarcodeSymbol symbol;
    if (codeTextEmpty(text) || !prepareQr(symbol) || !encoded(symbol, text)) return {};
    return symbol.toModules();
}

std::string barcodeContentText(const LabelLayout& layout, const LabelData& data) {
    return data.value(layout.barcodeContent);
}

// Reads the items' values, so applyLabelData must have filled them first. With A = 1 and B = 2,
// "A,B" gives "1", CR LF, "2", CR LF. A matching item with an empty value still adds its CR LF,
// which codeTextEmpty treats as blank.
std::string qrContentText(const LabelLayout& layout) {
    std::string text;
    if (layout.qrContent.empty()) return text;
    std::string_view rest = layout.qrContent;
    while (true) {
        const std::size_t comma = rest.find(',');
        // Without a further comma the count is npos, and substr takes all that is left.
        const std::string_view piece = rest.substr(0, comma);
        for (const LabelItem& item : layout.items) {
            if (item.name == piece) text += item.value + "\r\n";
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return text;
}

}  // namespace tarvo
