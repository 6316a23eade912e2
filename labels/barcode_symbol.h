#pragma once
// BarcodeSymbol owns one zint symbol (or none) for the length of one operation: settings go
// in, the text is encoded, and the result comes out as a BMP picture or as module rectangles.
// Every setter and getter does nothing (getters give 0 or "") while no symbol is held.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct zint_symbol;

namespace tarvo {

// A 32-bit BMP file image of the symbol's RGB bitmap (rows bottom-up, 3780 pixels a metre).
using BmpBytes = std::vector<std::uint8_t>;

// The dark modules of a symbol as whole-module rectangles, origin at the symbol's top-left.
// Linear symbols (Code 128) have one rectangle per bar spanning the whole height.
struct SymbolModules {
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    int width = 0;   // in modules
    int height = 0;  // in modules (for a linear symbol: zint's height, bars and text line)
    bool linear = false;
    std::vector<Rect> rects;
    // A linear symbol's human-readable line under the bars, in module units: the bars run from
    // the top to barHeight, the text is centred on textX with its baseline at textBaseline.
    double barHeight = 0;
    std::string text;
    double textX = 0;
    double textBaseline = 0;
    double textSize = 0;
    bool empty() const { return rects.empty(); }
};

// zint's "input data is empty" error, which encode returns without calling zint.
inline constexpr int kSymbolEmptyInput = 6;

class BarcodeSymbol {
public:
    BarcodeSymbol() = default;
    ~BarcodeSymbol();
    BarcodeSymbol(const BarcodeSymbol&) = delete;
    BarcodeSymbol& operator=(const BarcodeSymbol&) = delete;

    bool create();   // a fresh symbol (any held one is deleted first); true when obtained
    void release();  // deletes the held symbol
    void clear();    // ZBarcode_Clear: drops the encoded data and the outputs, keeps the settings
    bool held() const { return symbol_ != nullptr; }

    void setSymbology(int value);
    void setHeight(int value);
    void setWhitespaceWidth(int value);
    void setBorderWidth(int value);
    void setOutputOptions(int value);
    void setForeground(std::string_view rgb);  // 6 hexadecimal characters
    void setBackground(std::string_view rgb);
    void setScale(double value);
    void setEci(int value);
    void setInputMode(int value);
    void setShowText(bool show);

    std::string text() const;  // the human-readable text zint made
    int rows() const;
    int width() const;
    std::string errorText() const;
    int bitmapWidth() const;
    int bitmapHeight() const;

    // ZBarcode_Encode of the bytes; an empty text is not passed on and gives kSymbolEmptyInput.
    // Results below 5 (ZINT_ERROR) are success, possibly with a warning.
    int encode(std::string_view bytes);
    // ZBarcode_Buffer (RGB bitmap) and ZBarcode_Buffer_Vector (rectangles); 0 on success.
    int buffer(int rotateAngle = 0);
    int bufferVector(int rotateAngle = 0);

    // The bitmap as a BMP file image; empty when no symbol is held or the bitmap fails.
    BmpBytes toPicture(int rotateAngle = 0);
    // The vector output in whole modules; empty when there is none.
    SymbolModules toModules();

private:
    zint_symbol* symbol_ = nullptr;
};

// The BMP layout for a width × height RGB bitmap (3 bytes a pixel, rows top to bottom).
BmpBytes rgbBitmapToBmp(const std::uint8_t* rgb, int width, int height);

}  // namespace tarvo
