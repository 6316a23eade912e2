#pragma once
// "以前的结果": a window that lists archived results (the grid menu's "查看以前的结果" and the
// search box both open it), one line per order or answer: identifier, service, time, 单号,
// status, price and the result text. Read-only; server texts are shown as plain text.
#include <QDialog>

#include <vector>

#include "archive/archived_result.h"

class QTableWidget;

namespace tarvo {

inline constexpr const char* kNothingArchivedText = "结果存档里没有这些IMEI/序列号的记录。";

class EarlierResultsWindow : public QDialog {
    Q_OBJECT

public:
    EarlierResultsWindow(const std::vector<ArchivedResult>& results, int asked, QWidget* parent);

    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_ = nullptr;
};

// Opens the window over `parent` (deleted when closed), or says that nothing was found.
void showEarlierResults(const std::vector<ArchivedResult>& results, int asked, QWidget* parent);

}  // namespace tarvo
