#pragma once
// The window "快速导入": a pasted block of identifiers (page "IMEI/SN") or order numbers (page
// "订单号") becomes new records of the results table. While the operator types, 标签2 counts the
// serial-shaped tokens (with the check-digit failures and the repeats of the paste), 标签1 tells
// how many more identifiers the balance pays for, and the import button is offered only while
// the balance covers the typed identifiers at the service's price. The order-number page offers
// the button by itself: fetching results again costs no submission.
//
// The button is hidden by moving its left edge to the window's width and shown by moving it
// back to 0. The import runs in slices under the table's lock, with the window's events handled
// between the slices, so the program keeps painting during a long paste.
#include <QDialog>

#include <cstddef>

#include "core/result_table.h"
#include "exchange/fast_import.h"
#include "platform/shared_table.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tarvo {

inline constexpr int kFastImportWidth = 518;
inline constexpr int kFastImportHeight = 385;
inline constexpr const char* kDuplicateWarning =
    "谨慎开启此功能！导入过程中可能导致软件闪退！\r\n如必要开启请必须等待导入框自动消失才可以点开始查询！\r\n导入数据越多越慢！！！";

class FastImportWindow : public QDialog {
    Q_OBJECT

public:
    // price: one query of the selected service; balance: the account's credit. The records
    // still waiting for a submission are counted from the table now.
    FastImportWindow(SharedTable& results, double price, double balance, QWidget* parent = nullptr);

    ImportMode mode() const;
    int pending() const { return pending_; }
    // Whether the import button sits inside the window.
    bool importButtonVisible() const;

    // Tokens imported per slice before the window's events get their turn.
    void setSliceSize(std::size_t tokens) { sliceSize_ = tokens == 0 ? 1 : tokens; }

    // What the import button does: imports the current page's text and closes the window.
    void importPressed();
    // Closing through the frame (or Esc) appends nothing; while an import runs it waits for it.
    void reject() override;

Q_SIGNALS:
    // The import is done and the window closed; appended records.
    void imported(int appended);

private:
    void textChanged();
    void pageChanged(int page);
    void duplicateBoxClicked(bool checked);
    void placeImportButton(bool shown);

    SharedTable& results_;
    double price_;
    double balance_;
    int pending_ = 0;
    bool serialButtonShown_ = false;  // the state the IMEI/SN page's counter last gave the button
    bool importing_ = false;
    std::size_t sliceSize_ = 2000;

    QTabWidget* tabs_ = nullptr;
    QPlainTextEdit* serials_ = nullptr;
    QPlainTextEdit* orders_ = nullptr;
    QLabel* counter_ = nullptr;
    QCheckBox* keepSerials_ = nullptr;
    QCheckBox* skipDuplicates_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* importButton_ = nullptr;
};

}  // namespace tarvo
