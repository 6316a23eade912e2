#pragma once
// Which grid columns an export writes: the one-click export takes every text column, the custom
// export the columns ticked in the chooser, whose choice is remembered per service in
// file/Options.ini. Plain logic; the chooser window only mirrors it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini_file.h"
#include "core/result_table.h"

namespace tarvo {

// One flag per grid column (index = column): true when the custom export writes it. Sized from
// the grid's column count when the chooser opens.
using ColumnSelection = std::vector<bool>;

// The caption of the check-mark column in the chooser.
inline constexpr std::string_view kDoNotTick = "请勿勾选";

class ExportColumnFilter {
public:
    static ExportColumnFilter textColumns();                    // the one-click export
    static ExportColumnFilter selected(ColumnSelection flags);  // the custom export

    // The grid columns to write, in grid order. Check-box columns are never written (they hold
    // no text), even when ticked; selected columns the grid no longer has are left out, and
    // columns added after the chooser opened are not written.
    std::vector<int> columns(const std::vector<bool>& checkColumns) const;
    std::vector<int> columns(const ResultTable& table) const;

private:
    bool all_ = true;
    ColumnSelection flags_;
};

// The chooser's state: one item per grid column with its caption and tick.
class ExportColumnChooser {
public:
    // Every text column ticked, captioned by its header; check-box columns unticked and
    // captioned "请勿勾选".
    ExportColumnChooser(const std::vector<std::string>& headers, const std::vector<bool>& checkColumns);
    static ExportColumnChooser fromTable(const ResultTable& table);

    // Applies a stored list of unticked columns ("2,5"). Entries that are not a non-negative
    // number are ignored; an index past the last column ticks every column again and returns
    // true (the list no longer fits: the window shows its reset notice).
    bool applyStored(std::string_view stored);

    void checkAll();
    void uncheckAll();
    void invertSelection();
    void setChecked(int index, bool checked);

    int count() const { return static_cast<int>(flags_.size()); }
    bool isChecked(int index) const;
    const std::string& itemText(int index) const;
    const ColumnSelection& selection() const { return flags_; }

    // The unticked indexes, ascending, joined by "," ("" when every column is ticked).
    std::string uncheckedText() const;

private:
    ColumnSelection flags_;
    std::vector<std::string> texts_;
};

// The stored choices: section "列表勾选" of file/Options.ini, one key per service short name.
class ColumnChoiceStore {
public:
    explicit ColumnChoiceStore(std::filesystem::path optionsIni);

    // The stored list for a service ("" when none).
    std::string load(std::string_view shortName) const;
    // Stores the unticked list; an empty list removes the entry, so that ticking every column
    // is remembered too. Creates file/ when missing. False when the file cannot be written.
    bool save(std::string_view shortName, std::string_view unchecked);

    // The INI key for a short name: characters that would change the file's structure ("[",
    // "]", "=", control characters, a leading ";") become "_", blanks around it are dropped.
    // "" when nothing is left (nothing is then stored).
    static std::string keyFor(std::string_view shortName);

private:
    std::filesystem::path path_;
};

inline constexpr std::string_view kChoiceSection = "列表勾选";

}  // namespace tarvo
