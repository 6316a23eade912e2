#pragma once
// The window "快速导入": a pasted block of identifiers (page "IMEI/SN") or order numbers (page
// "订单号") becomes new records of the results table. While the operator types, 标签2 counts the
// serial-shaped tokens (with the check-digit failures and the repeats of the paste), 标签1 tells
// how many more identifiers the balance pays for, and the import button is offered only while
// the balance covers the typed identifiers at the service's price. The order-number page offers
// the button by itself: fetching results again costs no submission.
//
// The button is hidden by moving its left edge to the window's width and shown by moving it
// back to 0. The import runs in slices under the table's lock; each slice after the first is a
// call of its own from the event loop, so the program keeps painting during a long paste while
// the window, modal and with its pages and button disabled, takes no input. 过滤重复 (skip
// identifiers already in the table or earlier in the paste) is on when the window opens.
#include <QDialog>

#include <cstddef>
#include <optional>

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
inline constexpr const char* kDuplicateFilterCaption = "过滤重复";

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

    // What the import button does: imports the current page's text and closes the window (at
    // once for a paste of one slice, else once the last slice is in).
    void importPressed();
    bool importing() const { return importing_; }
    // Closing through the frame (or Esc) appends nothing; while an import runs it waits for it.
    void reject() override;

Q_SIGNALS:
    // The import is done and the window closed; appended records.
    void imported(int appended);

private:
    void textChanged();
    void pageChanged(int page);
    void importSlice();
    void placeImportButton(bool shown);

    SharedTable& results_;
    double price_;
    double balance_;
    int pending_ = 0;
    bool serialButtonShown_ = false;  // the state the IMEI/SN page's counter last gave the button
    bool importing_ = false;
    std::optional<TokenImport> run_;  // the import under way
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
