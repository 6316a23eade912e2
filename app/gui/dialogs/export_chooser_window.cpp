/*
 * Shows the chooser's columns as a list of check boxes and keeps the two in step. The chooser
 * holds the real choice: the buttons change it first and then redraw the ticks, while a click on a
 * tick is written back through itemChanged. The constructor loads the stored choice, and
 * exportPressed saves it, emits the selection and closes the window.
 */
#include "app/gui/dialogs/export_chooser_window.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/qt_text.h"

namespace tarvo {

namespace {

// The parent owns the button, so callers need not keep the pointer. name is the object name, text
// the caption.
QPushButton* button(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, y, w, h);
    return b;
}

}  // namespace

ExportChooserWindow::ExportChooserWindow(ExportColumnChooser chooser, ColumnChoiceStore store, std::string shortName,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window), chooser_(std::move(chooser)), store_(std::move(store)), shortName_(std::move(shortName)) {
    setObjectName(QString::fromUtf8(kChooserTitle));
    setWindowTitle(QString::fromUtf8(kChooserTitle));
    // The children sit at fixed pixel positions without a layout, so the window must not change
    // its size.
    setFixedSize(429, 432);
    setAttribute(Qt::WA_DeleteOnClose);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("超级列表框_保存"));
    list_->setGeometry(0, 0, 328, 400);
    // List row i stands for chooser column i; showTicks and itemChanged both rely on this order.
    for (int i = 0; i < chooser_.count(); ++i) {
        auto* item = new QListWidgetItem(toQString(chooser_.itemText(i)), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    }

    connect(button(this, "按钮1", "全部选中", 332, 8, 80, 32), &QPushButton::clicked, this, &ExportChooserWindow::checkAll);
    connect(button(this, "按钮3", "反向选择", 332, 48, 80, 32), &QPushButton::clicked, this,
            &ExportChooserWindow::invertSelection);
    connect(button(this, "按钮2", "全部取消", 332, 88, 80, 32), &QPushButton::clicked, this, &ExportChooserWindow::uncheckAll);
    connect(button(this, "按钮4", "导出文档", 332, 128, 80, 32), &QPushButton::clicked, this,
            &ExportChooserWindow::exportPressed);

    notice_ = new QLabel(QString::fromUtf8(kChoiceResetNotice), this);
    notice_->setObjectName(QStringLiteral("标签2"));
    notice_->setGeometry(3, 368, 312, 24);
    hideNotice_ = button(this, "按钮9", "X", 292, 372, 16, 16);
    connect(hideNotice_, &QPushButton::clicked, this, [this] { setResetNoticeVisible(false); });
    // The notice lies over the list: it spans y 368 to 392, while the list reaches down to 400.
    // Its X lies inside the notice in turn, so it is raised last.
    notice_->raise();
    hideNotice_->raise();

    // A true result from applyStored brings up the notice; the ticks are drawn afterwards, from
    // the choice that then holds.
    setResetNoticeVisible(chooser_.applyStored(store_.load(shortName_)));
    showTicks();
    connect(list_, &QListWidget::itemChanged, this, &ExportChooserWindow::itemChanged);
}

// Asks for the label's own hidden flag, since isVisible() would be false as long as the window
// itself is not shown.
bool ExportChooserWindow::resetNoticeShown() const { return !notice_->isHidden(); }

void ExportChooserWindow::setResetNoticeVisible(bool visible) {
    notice_->setVisible(visible);
    hideNotice_->setVisible(visible);
}

void ExportChooserWindow::showTicks() {
    // setCheckState emits itemChanged; blocked here, so that drawing the ticks does not write them
    // back into the chooser one by one.
    const QSignalBlocker blocker(list_);
    for (int i = 0; i < list_->count(); ++i) {
        list_->item(i)->setCheckState(chooser_.isChecked(i) ? Qt::Checked : Qt::Unchecked);
    }
}

void ExportChooserWindow::itemChanged(QListWidgetItem* item) {
    // The row is looked up from the item and serves as the column index.
    chooser_.setChecked(list_->row(item), item->checkState() == Qt::Checked);
}

void ExportChooserWindow::checkAll() {
    chooser_.checkAll();
    showTicks();
}

void ExportChooserWindow::invertSelection() {
    chooser_.invertSelection();
    showTicks();
}

void ExportChooserWindow::uncheckAll() {
    chooser_.uncheckAll();
    showTicks();
}

// The choice is saved as the unticked columns, under the service's short name.
void ExportChooserWindow::exportPressed() {
    // A choice that cannot be stored is no reason to refuse the export itself.
    store_.save(shortName_, chooser_.uncheckedText());
    // A copy of its own, so what the receivers get does not depend on the chooser.
    const ColumnSelection selection = chooser_.selection();
    // Directly connected receivers run to their end before close(), which schedules this window's
    // deletion.
    Q_EMIT exportChosen(selection);
    close();
}

}  // namespace tarvo
