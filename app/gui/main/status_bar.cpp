#include "app/gui/main/status_bar.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "app/gui/dialogs/login_window.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {
// A status-bar text gets the room it asks for while the window has it, but never makes the
// window wider: a label's minimum width would otherwise follow its text, and a growing counter
// or balance would resize (and repaint) the whole window.
void neverWidensTheWindow(QLabel* label) { label->setMinimumWidth(1); }
}  // namespace

MainStatusBar::MainStatusBar(QMainWindow& window) : bar_(new QStatusBar(&window)) {
    bar_->setObjectName(QStringLiteral("状态条1"));
    bar_->setSizeGripEnabled(false);
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        auto* label = new QLabel(bar_);
        label->setObjectName(QStringLiteral("状态条1_%1").arg(part));
        label->setContentsMargins(4, 0, 24, 0);
        neverWidensTheWindow(label);
        bar_->addWidget(label);
        parts_[part] = label;
        if (part == 0) {
            charge_ = new QLabel(bar_);
            charge_->setObjectName(QStringLiteral("状态条1_预计扣费"));
            charge_->setContentsMargins(4, 0, 24, 0);
            neverWidensTheWindow(charge_);
            bar_->addWidget(charge_);
        }
    }
    window.setStatusBar(bar_);
}

void MainStatusBar::showBalance(const std::string& balance) {
    parts_[0]->setText(QStringLiteral("余额：") + toQString(balance));
}

void MainStatusBar::showExpectedCharge(const std::string& amount, int rows) {
    charge_->setText(QStringLiteral("预计扣费 %1（%2条）").arg(toQString(amount)).arg(rows));
}

QString MainStatusBar::expectedChargeText() const { return charge_->text(); }

void MainStatusBar::showRecordCount(int records) { parts_[1]->setText(QStringLiteral("总数量：%1").arg(records)); }

void MainStatusBar::showProgress(int done, int total) {
    // An unchanged text is not set again: each setText lays the status bar out anew.
    const auto show = [](QLabel* part, const QString& text) {
        if (part->text() != text) part->setText(text);
    };
    show(parts_[2], QStringLiteral("未完成：%1").arg(total - done));
    show(parts_[3], QStringLiteral("已完成：%1").arg(done));
}

void MainStatusBar::showNoSecretStoreNotice() {
    if (keyNotice_ == nullptr) {
        keyNotice_ = new QLabel(bar_);
        keyNotice_->setObjectName(QStringLiteral("标签_KEY提示"));
        keyNotice_->setStyleSheet(QStringLiteral("color: #b05000;"));
        neverWidensTheWindow(keyNotice_);
        bar_->addPermanentWidget(keyNotice_);
    }
    keyNotice_->setText(toQString(kNoSecretStoreNotice));
    keyNotice_->show();
}

QString MainStatusBar::partText(int part) const {
    if (part < 0 || part >= static_cast<int>(parts_.size())) return {};
    return parts_[static_cast<std::size_t>(part)]->text();
}

}  // namespace tarvo
