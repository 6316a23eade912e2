/*
 * Holds one LabelItem per field name for the designer and the print plan to share. makeLabelLayout
 * builds the list, findItem looks names up in it, and displayText gives the text an item shows.
 */
#include "labels/label_layout.h"

namespace tarvo {

std::string displayText(bool showTitle, std::string_view name, std::string_view value) {
    if (value.empty()) return std::string(name);
    if (!showTitle) return std::string(value);
    std::string text(name);
    text += ':';
    text += value;
    return text;
}

std::string LabelData::value(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

LabelItem* LabelLayout::findItem(std::string_view name) {
    for (LabelItem& item : items) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

const LabelItem* LabelLayout::findItem(std::string_view name) const {
    // The const_cast only reuses the search above: that overload changes nothing, and the result
    // goes back out as a pointer to const.
    return const_cast<LabelLayout*>(this)->findItem(name);
}

LabelLayout makeLabelLayout(const std::vector<std::string>& fieldNames) {
    LabelLayout layout;
    layout.items.reserve(fieldNames.size());
    for (const std::string& name : fieldNames) {
        LabelItem item;
        // Taken before push_back, so the first item sees size 0 and gets "1".
        item.index = std::to_string(layout.items.size() + 1);
        item.name = name;
        item.text = name;
        layout.items.push_back(std::move(item));
    }
    return layout;
}

}  // namespace tarvo
