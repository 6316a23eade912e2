#pragma once
// Value texts of the control-state store: how an edit box, a check box, a radio button or a
// combo box is written into one INI value and read back. No toolkit types here; the widget
// side lives in platform/control_state_store.h.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// Edit box text: every CR LF becomes "><br><", every double quote "#引号".
std::string encodeEditText(std::string_view text);
// The reverse: "><br><" back to CR LF, then "#引号" back to a double quote.
std::string decodeEditText(std::string_view value);

// Check boxes and radio buttons: "真" when checked, "假" otherwise.
std::string encodeCheckState(bool checked);
// nullopt for an empty value (the control stays as it is); checked unless exactly "假".
std::optional<bool> decodeCheckState(std::string_view value);

struct ComboEntry {
    std::string text;
    int data = 0;
    bool operator==(const ComboEntry&) const = default;
};

struct ComboState {
    std::vector<ComboEntry> entries;
    int currentIndex = -1;
    std::string currentText;
    bool operator==(const ComboState&) const = default;
};

// entry text "<|>" data "<||>" ... current index "<|>" current text, then every double quote
// of the whole value replaced by "#引号".
std::string encodeComboState(const ComboState& state);
// nullopt for an empty value (the combo box stays as it is). Numbers are read leniently: a text
// that is no number reads as 0.
std::optional<ComboState> decodeComboState(std::string_view value);

// True when name is one of the "|"-separated names of list (exact, case-sensitive).
bool isExcludedName(std::string_view name, std::string_view list);

}  // namespace tarvo
