#include "app/gui/dialogs/fast_import_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "platform/message_boxes.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

constexpr int kSerialPage = 0;
constexpr int kOrderPage = 1;
constexpr int kCounterRight = 384 + 108;  // 标签2 grows to the left when its text needs room
constexpr int kNoticeRight = 410;         // left of the check boxes 选择框1 and 选择框2

QPlainTextEdit* makeEditBox(QWidget* page, const char* name) {
    auto* edit = new QPlainTextEdit(page);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(0, 0, 510, 296);
    return edit;
}

}  // namespace

FastImportWindow::FastImportWindow(SharedTable& results, double price, double balance, QWidget* parent)
    : QDialog(parent), results_(results), price_(price), balance_(balance) {
    setObjectName(QStringLiteral("快速导入"));
    setWindowTitle(QStringLiteral("快速导入"));
    setFixedSize(kFastImportWidth, kFastImportHeight);
    setModal(true);
    pending_ = results_.read([](const ResultTable& table) { return pendingCount(table); });

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("高级选择夹1"));
    tabs_->setGeometry(0, 0, 512, 320);
    auto* serialPage = new QWidget();
    auto* orderPage = new QWidget();
    tabs_->addTab(serialPage, QStringLiteral("IMEI/SN"));
    tabs_->addTab(orderPage, QStringLiteral("订单号"));

    serials_ = makeEditBox(serialPage, "编辑框_快速导入");
    orders_ = makeEditBox(orderPage, "编辑框_快速导入1");

    counter_ = new QLabel(QStringLiteral("当前串号0个"), serialPage);
    counter_->setObjectName(QStringLiteral("标签2"));
    counter_->setGeometry(384, 8, 108, 24);
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    keepSerials_ = new QCheckBox(QStringLiteral("筛选串号"), serialPage);
    keepSerials_->setObjectName(QStringLiteral("选择框1"));
    keepSerials_->setGeometry(416, 232, 80, 24);
    keepSerials_->setChecked(true);

    skipDuplicates_ = new QCheckBox(QString::fromUtf8(kDuplicateFilterCaption), serialPage);
    skipDuplicates_->setObjectName(QStringLiteral("选择框2"));
    skipDuplicates_->setGeometry(416, 264, 96, 24);
    skipDuplicates_->setChecked(true);

    notice_ = new QLabel(toQString(balanceNotice(balance_, price_, pending_)), this);
    notice_->setObjectName(QStringLiteral("标签1"));
    notice_->setGeometry(120, 296, 384, 24);
    // A long notice would run under the check boxes at the page's right side: it moves left.
    const int noticeWidth = notice_->sizeHint().width();
    if (120 + noticeWidth > kNoticeRight) notice_->move(std::max(0, kNoticeRight - noticeWidth), 296);

    importButton_ = new QPushButton(QStringLiteral("导入"), this);
    importButton_->setObjectName(QStringLiteral("超级按钮1"));
    importButton_->setGeometry(0, 320, 520, 36);
    importButton_->setAutoDefault(false);
    placeImportButton(false);

    // The boxes float over the edit box's right side; they stay on top of it.
    counter_->raise();
    keepSerials_->raise();
    skipDuplicates_->raise();
    notice_->raise();

    connect(serials_, &QPlainTextEdit::textChanged, this, &FastImportWindow::textChanged);
    connect(tabs_, &QTabWidget::currentChanged, this, &FastImportWindow::pageChanged);
    // A button moved out of sight can still be pressed from the keyboard; that press is ignored.
    connect(importButton_, &QPushButton::clicked, this, [this] {
        if (importButtonVisible()) importPressed();
    });
}

ImportMode FastImportWindow::mode() const {
    return tabs_->currentIndex() == kOrderPage ? ImportMode::OrderNumbers : ImportMode::SerialNumbers;
}

bool FastImportWindow::importButtonVisible() const { return importButton_->x() < width(); }

void FastImportWindow::placeImportButton(bool shown) { importButton_->move(shown ? 0 : width(), importButton_->y()); }

void FastImportWindow::textChanged() {
    const PasteCounts counts = countPaste(toUtf8(serials_->toPlainText()));
    counter_->setText(toQString(counterText(counts)));
    const int needed = std::max(108, counter_->sizeHint().width());
    counter_->setGeometry(kCounterRight - needed, 8, needed, 24);
    serialButtonShown_ = importButtonShown(serialButtonShown_, counts.serials, pending_, price_, balance_);
    if (tabs_->currentIndex() == kSerialPage) placeImportButton(serialButtonShown_);
}

void FastImportWindow::pageChanged(int page) {
    // Order numbers are polled, not submitted: the balance test does not apply to them.
    placeImportButton(page == kOrderPage ? true : serialButtonShown_);
}

void FastImportWindow::importPressed() {
    if (importing_) return;
    importing_ = true;
    tabs_->setEnabled(false);
    importButton_->setEnabled(false);

    const ImportMode importMode = mode();
    const std::string text = toUtf8(importMode == ImportMode::OrderNumbers ? orders_->toPlainText()
                                                                           : serials_->toPlainText());
    const ImportFilters filters{keepSerials_->isChecked(), skipDuplicates_->isChecked()};
    results_.read([&](const ResultTable& table) { run_.emplace(importMode, text, filters, table); });
    importSlice();
}

// One slice at least: the last one widens the columns, also for an empty text.
void FastImportWindow::importSlice() {
    const bool more = results_.edit([&](ResultTable& table) { return run_->step(table, sliceSize_); });
    if (more) {
        QTimer::singleShot(0, this, &FastImportWindow::importSlice);
        return;
    }
    importing_ = false;
    const int appended = run_->summary().appended;
    run_.reset();
    accept();
    Q_EMIT imported(appended);
}

void FastImportWindow::reject() {
    if (importing_) return;  // the import finishes first; it closes the window itself
    QDialog::reject();
}

}  // namespace tarvo
