/*
 * Wraps the life of one zint symbol and converts its output into plain data. The order is create,
 * settings, encode, then toPicture or toModules; the settings are lost when create replaces the
 * symbol. toPicture has zint draw an RGB bitmap and rewrites it as a BMP, while toModules reads
 * zint's vector output and rounds it to whole modules. Both results are copies, so they stay valid
 * after the symbol is released.
 */
#include "labels/barcode_symbol.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvo {

namespace {

// Writes the lowest byte first, as BMP headers require: 3780 is 0x0EC4 and becomes C4 0E 00 00.
// The caller makes sure that out already reaches at + bytes.
void putLe(BmpBytes& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies at most 6 characters and ends them with a zero, so target needs room for 7. The view
// itself need not be terminated.
void copyColour(char* target, std::string_view rgb) {
    const std::size_t n = std::min<std::size_t>(rgb.size(), 6);
    std::memcpy(target, rgb.data(), n);
    target[n] = '\0';
}

}  // namespace

BarcodeSymbol::~BarcodeSymbol() { release(); }

bool BarcodeSymbol::create() {
    release();
    symbol_ = ZBarcode_Create();
    return symbol_ != nullptr;
}

void BarcodeSymbol::release() {
    if (symbol_) ZBarcode_Delete(symbol_);
    // Setting the pointer to null makes a second release harmless, for example the destructor's
    // after an explicit one.
    symbol_ = nullptr;
}

void BarcodeSymbol::clear() {
    if (symbol_) ZBarcode_Clear(symbol_);
}

void BarcodeSymbol::setSymbology(int value) {
    if (symbol_) symbol_->symbology = value;
}
void BarcodeSymbol::setHeight(int value) {
    if (symbol_) symbol_->height = static_cast<float>(value);
}
void BarcodeSymbol::setWhitespaceWidth(int value) {
    if (symbol_) symbol_->whitespace_width = value;
}
void BarcodeSymbol::setBorderWidth(int value) {
    if (symbol_) symbol_->border_width = value;
}
void BarcodeSymbol::setOutputOptions(int value) {
    if (symbol_) symbol_->output_options = value;
}
void BarcodeSymbol::setForeground(std::string_view rgb) {
    if (symbol_) copyColour(symbol_->fgcolour, rgb);
}
void BarcodeSymbol::setBackground(std::string_view rgb) {
    if (symbol_) copyColour(symbol_->bgcolour, rgb);
}
// toModules overwrites this scale, so set it again before making a picture from the same symbol.
void BarcodeSymbol::setScale(double value) {
    if (symbol_) symbol_->scale = static_cast<float>(value);
}
void BarcodeSymbol::setEci(int value) {
    if (symbol_) symbol_->eci = value;
}
void BarcodeSymbol::setInputMode(int value) {
    if (symbol_) symbol_->input_mode = value;
}
void BarcodeSymbol::setShowText(bool show) {
    if (symbol_) symbol_->show_hrt = show ? 1 : 0;
}

std::string BarcodeSymbol::text() const {
    return symbol_ ? std::string(reinterpret_cast<const char*>(symbol_->text)) : std::string();
}
int BarcodeSymbol::rows() const { return symbol_ ? symbol_->rows : 0; }
int BarcodeSymbol::width() const { return symbol_ ? symbol_->width : 0; }
std::string BarcodeSymbol::errorText() const { return symbol_ ? std::string(symbol_->errtxt) : std::string(); }
// The bitmap sizes are filled in by buffer or toPicture, not by encode.
int BarcodeSymbol::bitmapWidth() const { return symbol_ ? symbol_->bitmap_width : 0; }
int BarcodeSymbol::bitmapHeight() const { return symbol_ ? symbol_->bitmap_height : 0; }

int BarcodeSymbol::encode(std::string_view bytes) {
    if (!symbol_) return ZINT_ERROR_ENCODING_PROBLEM;
    // zint takes a length of 0 to mean a zero-terminated string and would measure it itself, but a
    // string_view need not be terminated.
    if (bytes.empty()) return kSymbolEmptyInput;
    return ZBarcode_Encode(symbol_, reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<int>(bytes.size()));
}

int BarcodeSymbol::buffer(int rotateAngle) {
    return symbol_ ? ZBarcode_Buffer(symbol_, rotateAngle) : ZINT_ERROR_ENCODING_PROBLEM;
}

int BarcodeSymbol::bufferVector(int rotateAngle) {
    return symbol_ ? ZBarcode_Buffer_Vector(symbol_, rotateAngle) : ZINT_ERROR_ENCODING_PROBLEM;
}

BmpBytes BarcodeSymbol::toPicture(int rotateAngle) {
    // Only a result of 0 is accepted here, so even a warning from the buffer call gives no
    // picture; toModules lets warnings pass.
    if (!symbol_ || ZBarcode_Buffer(symbol_, rotateAngle) != 0 || symbol_->bitmap == nullptr) return {};
    return rgbBitmapToBmp(symbol_->bitmap, symbol_->bitmap_width, symbol_->bitmap_height);
}

SymbolModules BarcodeSymbol::toModules() {
    SymbolModules modules;
    if (!symbol_) return modules;
    // zint 2.11 doubles the vector scale: 0.5 makes one unit one module.
    symbol_->scale = 0.5f;
    if (ZBarcode_Buffer_Vector(symbol_, 0) >= ZINT_ERROR || symbol_->vector == nullptr) return modules;
    const zint_vector& vector = *symbol_->vector;
    modules.width = static_cast<int>(std::lround(vector.width));
    modules.height = static_cast<int>(std::lround(vector.height));
    // QR is excluded by name; other symbologies count as linear when they have at most one row.
    modules.linear = symbol_->rows <= 1 && symbol_->symbology != BARCODE_QRCODE;
    for (const zint_vector_rect* r = vector.rectangles; r != nullptr; r = r->next) {
        modules.rects.push_back({static_cast<int>(std::lround(r->x)), static_cast<int>(std::lround(r->y)),
                                 static_cast<int>(std::lround(r->width)), static_cast<int>(std::lround(r->height))});
        // barHeight ends up as the lowest bottom edge of all the rectangles, kept unrounded: a bar
        // at y = 0 with height 50 gives 50.
        modules.barHeight = std::max(modules.barHeight, static_cast<double>(r->y + r->height));
    }
    // Only the first text line is taken, and only for a linear symbol. Its length is passed
    // explicitly instead of relying on a terminator.
    if (const zint_vector_string* line = vector.strings; line != nullptr && modules.linear) {
        modules.text.assign(reinterpret_cast<const char*>(line->text), static_cast<std::size_t>(line->length));
        modules.textX = line->x;
        modules.textBaseline = line->y;
        modules.textSize = line->fsize;
    }
    return modules;
}

// The file is a 14-byte file header, a 40-byte info header and 4 bytes a pixel: a 2 × 2 bitmap
// takes 54 + 16 = 70 bytes. Header fields not written here stay 0 from the vector's fill, among
// them the compression field, where 0 means uncompressed.
BmpBytes rgbBitmapToBmp(const std::uint8_t* rgb, int width, int height) {
    if (rgb == nullptr || width <= 0 || height <= 0) return {};
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t pixelBytes = 4 * w * h;
    BmpBytes out(54 + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 2, static_cast<std::uint32_t>(54 + pixelBytes), 4);
    putLe(out, 10, 54, 4);
    putLe(out, 14, 40, 4);
    putLe(out, 18, static_cast<std::uint32_t>(width), 4);
    // A positive height tells readers that the rows are stored bottom-up, which the loop below
    // must match.
    putLe(out, 22, static_cast<std::uint32_t>(height), 4);
    putLe(out, 26, 1, 2);
    putLe(out, 28, 32, 2);
    putLe(out, 34, static_cast<std::uint32_t>(pixelBytes), 4);
    putLe(out, 38, 3780, 4);
    putLe(out, 42, 3780, 4);
    for (std::size_t r = 0; r < h; ++r) {
        const std::uint8_t* source = rgb + r * w * 3;
        // The source's top row goes last: for 2 × 2, row 0 lands at 54 + 1 × 2 × 4 = 62 and row 1
        // at 54. Rows of 4-byte pixels are already multiples of 4 bytes, so they need no padding.
        // The fourth byte of each pixel stays 0.
        std::uint8_t* target = out.data() + 54 + (h - 1 - r) * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            target[4 * x] = source[3 * x];
            target[4 * x + 1] = source[3 * x + 1];
            target[4 * x + 2] = source[3 * x + 2];
        }
    }
    return out;
}

}  // namespace tarvo
