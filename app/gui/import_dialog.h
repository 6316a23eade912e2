#pragma once
// A simple import: the operator pastes identifiers, every run of letters and digits becomes one
// new checked record (upper-cased, numbered by its row) and the columns from "-IMEI/SN-" on get
// 120 pixels. The fast import window with its counters, balance check and duplicate filter
// replaces this dialog.
#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tarvo {

// Runs of [0-9A-Za-z] in order; everything else separates them.
std::vector<std::string> importTokens(std::string_view text);

// Appends one record per token under the table's lock and widens the columns from 2 on to 120
// pixels. Returns the number of records added.
int importIdentifiers(ResultTable& table, TableLock& lock, const std::vector<std::string>& tokens);

class ImportDialog : public QDialog {
    Q_OBJECT

public:
    ImportDialog(ResultTable& table, TableLock& lock, QWidget* parent = nullptr);

    // Imports the pasted text (the dialog's 导入 button) and closes the dialog.
    void importText();

Q_SIGNALS:
    void imported(int records);

private:
    void updateCount();

    ResultTable& table_;
    TableLock& lock_;
    QPlainTextEdit* text_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* importButton_ = nullptr;
};

}  // namespace tarvo
