#pragma once
// Saves a window's control values into an INI file and reads them back, one entry per control
// keyed by its object name, in the sections 编辑框 (QLineEdit, QPlainTextEdit, QTextEdit),
// 选择框 (QCheckBox), 单选框 (QRadioButton) and 组合框 (QComboBox, with its whole list and item
// data as integers). Value texts are those of platform/control_state_codec.h.
//
// Controls of the window itself count; those inside child windows (dialogs parented to it) and
// the editors inside spin and combo boxes do not, nor do controls without an object name.
#include "core/ini_file.h"

#include <QWidget>

#include <filesystem>
#include <string_view>

namespace tarvo {

enum class ControlKind { EditBox, CheckBox, RadioButton, ComboBox };

// Section name of a kind: "编辑框", "选择框", "单选框", "组合框".
std::string_view controlSection(ControlKind kind);

// Writes one entry per control of that kind whose name is not in the "|"-separated exclusion
// list. Returns the number of controls of that kind found (excluded ones included).
int saveControlStates(const QWidget& window, IniFile& file, ControlKind kind, std::string_view exclusions);

// Reads one entry per control of that kind; missing or empty values leave the control as it is.
// Returns the number of controls of that kind found.
int restoreControlStates(QWidget& window, const IniFile& file, ControlKind kind);

// The file to use for a file name given by a caller: the name itself, or data/setsoft.ini under
// the program folder when it is empty (the data folder is then created).
std::filesystem::path controlStateFile(const std::filesystem::path& requested,
                                       const std::filesystem::path& programFolder);

}  // namespace tarvo
