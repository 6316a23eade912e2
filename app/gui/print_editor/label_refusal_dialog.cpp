/*
 * Tells the user which labels cannot be printed and why, and asks whether to print the rest.
 * askPrintOthers is the entry: it shows the dialog, or a plain message box when MessageBoxes is
 * scripted, and both take their wording from the same helpers. The count of printable labels
 * decides whether there is a question at all or just a notice to close.
 */
#include "app/gui/print_editor/label_refusal_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_boxes.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

const QString kTitle = QStringLiteral("打印检查");

// Row 0 stands for a label without a row number; when it is the single one refused, the text
// speaks of "this label" instead of a count.
QString headline(const std::vector<RefusedLabel>& refused, int printable) {
    if (refused.size() == 1 && refused.front().row == 0) return QStringLiteral("这张标签不能打印：");
    QString text = QStringLiteral("%1 张标签不能打印，不会打印它们：").arg(refused.size());
    if (printable == 0) text += QStringLiteral("没有可以打印的标签。");
    return text;
}

// One arg call fills both places, since it replaces every occurrence of the lowest-numbered
// marker.
QString question(int printable) {
    return QStringLiteral("其他 %1 张标签没有问题。要打印这 %1 张吗？").arg(printable);
}

}  // namespace

// Gives one line per problem, not per label: row 3 with two problems yields two lines that both
// start with 第3行. A label without problems adds no line, though the headline still counts it.
QStringList refusalLines(const std::vector<RefusedLabel>& refused) {
    QStringList lines;
    for (const RefusedLabel& label : refused) {
        const QString prefix = label.row > 0 ? QStringLiteral("第%1行：").arg(label.row) : QString();
        for (const std::string& problem : label.problems) lines << prefix + toQString(problem);
    }
    return lines;
}

// The widgets made without a parent become the dialog's children through its layout, which then
// deletes them with it.
LabelRefusalDialog::LabelRefusalDialog(const std::vector<RefusedLabel>& refused, int printable, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("打印检查窗口"));
    setWindowTitle(kTitle);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(headline(refused, printable)));
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("列表_不能打印"));
    list->addItems(refusalLines(refused));
    column->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox;
    if (printable > 0) {
        column->addWidget(new QLabel(question(printable)));
        buttons->addButton(QStringLiteral("打印其他 %1 张").arg(printable), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    } else {
        // The single button has the reject role, so closing a mere notice never counts as consent
        // to print.
        buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::RejectRole);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(520, 360);
}

bool askPrintOthers(QWidget* parent, const std::vector<RefusedLabel>& refused, int printable) {
    if (MessageBoxes::scripted()) {
        const QString text = headline(refused, printable) + QStringLiteral("\r\n") +
                             refusalLines(refused).join(QStringLiteral("\r\n"));
        if (printable == 0) {
            MessageBoxes::information(parent, text, kTitle, MessageBoxes::Icon::Warning);
            return false;
        }
        return MessageBoxes::question(parent, text + QStringLiteral("\r\n") + question(printable), kTitle);
    }
    LabelRefusalDialog dialog(refused, printable, parent);
    // Closing the window or pressing Escape rejects, so printing goes on after an explicit yes and
    // with something left to print.
    return dialog.exec() == QDialog::Accepted && printable > 0;
}

}  // namespace tarvo
