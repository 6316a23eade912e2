#pragma once
// The label model: text items, the barcode and QR rectangles, and the values that fill them.
// Positions and sizes are integer pixels of the design surface (PixelsPerMm pixels a
// millimetre), origin at the label's top-left corner, y downwards. No toolkit types here: the
// designer window, the painter and the printing geometry all read this one model.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// 96 / 25.4 rounded to two decimals, used everywhere pixels meet millimetres.
inline constexpr double kPixelsPerMm = 3.78;

struct LabelFont {
    int angle = 0;  // tenths of a degree
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    int size = 8;  // points
    std::string name = "微软雅黑";
    bool operator==(const LabelFont&) const = default;
};

struct LabelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const LabelRect&) const = default;
};

// Where a new item, or an item that its template does not place, is parked: outside any label
// of ordinary size, so it is neither previewed nor printed.
inline constexpr int kParkedLeft = 680;
inline constexpr int kParkedTop = 120;

struct LabelItem {
    std::string index;  // "1", "2", … in item order
    std::string name;   // the field name, also the template key
    std::string value;
    std::string text;   // displayText(showTitle, name, value)
    LabelFont font;
    bool showTitle = false;
    bool shown = false;
    int left = kParkedLeft;
    int top = kParkedTop;
    // The measured extent of text in font; kept by whoever measures text (the designer window).
    int width = 0;
    int height = 0;
};

// name + ":" + value with the title shown, the value alone without it; an item without a value
// shows its own name (and is then left out when printing).
std::string displayText(bool showTitle, std::string_view name, std::string_view value);

// The values that fill a layout: field name -> text, compared exactly; a missing key reads "".
class LabelData {
public:
    void set(const std::string& key, std::string value) { values_[key] = std::move(value); }
    std::string value(const std::string& key) const;
    bool contains(const std::string& key) const { return values_.count(key) != 0; }
    void clear() { values_.clear(); }
    std::size_t size() const { return values_.size(); }

private:
    std::map<std::string, std::string> values_;
};

struct LabelLayout {
    std::vector<LabelItem> items;
    LabelRect barcodeRect{616, 144, 160, 32};
    std::string barcodeContent;
    // The readable line under the bars (template sub-key 显示文字; files without it show it).
    bool barcodeText = true;
    LabelRect qrRect{688, 160, 88, 88};
    std::string qrContent = "序列号,型号,容量";

    // The first item of that name, or nullptr.
    LabelItem* findItem(std::string_view name);
    const LabelItem* findItem(std::string_view name) const;
};

// One item per field name, in order, numbered from 1: text = name, show-title off, not shown,
// the prototype's font, parked.
LabelLayout makeLabelLayout(const std::vector<std::string>& fieldNames);

}  // namespace tarvo
