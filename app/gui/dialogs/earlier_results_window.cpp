/*
 * Builds a table from the archived results once, in the constructor, and keeps no reference to
 * them afterwards. showEarlierResults is the way in: it answers an empty list with a message box
 * and otherwise opens a window that owns itself.
 */
#include "app/gui/dialogs/earlier_results_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

#include "archive/archive_time.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

// Leaves out the editable flag, so a text can be selected but not changed. The table takes
// ownership of the item in setItem.
QTableWidgetItem* cell(const std::string& text) {
    auto* item = new QTableWidgetItem(toQString(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

EarlierResultsWindow::EarlierResultsWindow(const std::vector<ArchivedResult>& results, int asked, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("以前的结果"));
    setWindowTitle(QStringLiteral("以前的结果"));
    resize(900, 420);
    // One identifier may have several records, so the set counts each once. With 3 asked and
    // records for A, A and B, the summary reads 3 asked, 2 found, 3 records.
    std::set<std::string> identifiers;
    for (const ArchivedResult& r : results) identifiers.insert(r.identifier);
    auto* summary = new QLabel(QStringLiteral("%1 个IMEI/序列号中有 %2 个查过，共 %3 条记录")
                                   .arg(asked)
                                   .arg(identifiers.size())
                                   .arg(results.size()),
                               this);
    summary->setTextFormat(Qt::PlainText);
    // The row count is fixed here because setItem needs an existing row; the 7 columns match the
    // header labels and the setItem calls below.
    table_ = new QTableWidget(static_cast<int>(results.size()), 7, this);
    table_->setObjectName(QStringLiteral("以前的结果表格"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("IMEI/SN"), QStringLiteral("服务"), QStringLiteral("时间"), QStringLiteral("单号"),
         QStringLiteral("状态"), QStringLiteral("价格"), QStringLiteral("结果")});
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(true);
    for (int row = 0; row < static_cast<int>(results.size()); ++row) {
        const ArchivedResult& r = results[static_cast<std::size_t>(row)];
        table_->setItem(row, 0, cell(r.identifier));
        // A record without a service name shows the service's id instead, so the cell still tells
        // which service answered.
        table_->setItem(row, 1, cell(r.serviceName.empty() ? r.serviceId : r.serviceName));
        table_->setItem(row, 2, cell(localTimeText(r.time)));
        table_->setItem(row, 3, cell(r.reference));
        table_->setItem(row, 4, cell(r.status));
        table_->setItem(row, 5, cell(r.price.text()));
        table_->setItem(row, 6, cell(r.result));
    }
    // Columns come before rows: with word wrap on, a row's height depends on the width its text
    // has.
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(table_);
}

// Does not block: show() returns at once, and the results need not outlive this call since the
// cells hold their own texts.
void showEarlierResults(const std::vector<ArchivedResult>& results, int asked, QWidget* parent) {
    if (results.empty()) {
        MessageBoxes::information(parent, QString::fromUtf8(kNothingArchivedText), QStringLiteral("提示"),
                                  MessageBoxes::Icon::Information);
        return;
    }
    auto* window = new EarlierResultsWindow(results, asked, parent);
    // Without this, closing would only hide the window, and each search would leave one more
    // behind until the parent goes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

}  // namespace tarvo
