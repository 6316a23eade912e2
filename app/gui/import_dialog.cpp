/*
 * Turns pasted text into table records: importTokens splits it and importIdentifiers appends the
 * pieces under the table's lock. The dialog runs the same split on each text change to show the
 * number of tokens and to enable the button, then once more for the import itself.
 */
#include "app/gui/import_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

#include "core/table_layout.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

// Plain ASCII ranges, independent of the locale. The bytes of a multi-byte UTF-8 character lie
// outside them, so such a character separates tokens.
bool isTokenChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr int kImportColumnWidth = 120;

}  // namespace

// "35-6A, b" gives "35", "6A" and "b"; case and repeats are kept.
std::vector<std::string> importTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !isTokenChar(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && isTokenChar(text[i])) ++i;
        // Separators at the end of the text leave start at text.size(); the test keeps that from
        // adding an empty token.
        if (i > start) tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}

int importIdentifiers(ResultTable& table, TableLock& lock, const std::vector<std::string>& tokens) {
    // Held for the whole import, so other holders of the lock see either none or all of the new
    // records.
    std::lock_guard guard(lock);
    int added = 0;
    for (const std::string& token : tokens) {
        // Only a positive result counts as added, so the total can be lower than the number of
        // tokens.
        if (appendRecord(table, token) > 0) ++added;
    }
    // Runs for an empty token list too; columns 0 and 1 keep their widths.
    for (int column = 2; column < table.columnCount(); ++column) table.setColumnWidth(column, kImportColumnWidth);
    return added;
}

// Table and lock are references and must outlive the dialog.
ImportDialog::ImportDialog(ResultTable& table, TableLock& lock, QWidget* parent)
    : QDialog(parent), table_(table), lock_(lock) {
    setObjectName(QStringLiteral("导入窗口"));
    setWindowTitle(QStringLiteral("导入"));
    resize(520, 380);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("编辑框_导入"));
    text_->setPlaceholderText(QStringLiteral("每行一个 IMEI / 序列号（字母和数字以外的字符都算分隔）"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("标签_导入数量"));
    importButton_ = new QPushButton(QStringLiteral("导入"), this);
    importButton_->setObjectName(QStringLiteral("按钮_导入"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("按钮_取消"));

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(count_, 1);
    buttons->addWidget(importButton_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);

    connect(text_, &QPlainTextEdit::textChanged, this, &ImportDialog::updateCount);
    connect(importButton_, &QPushButton::clicked, this, &ImportDialog::importText);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // No textChanged has come yet, so this call sets the count to 0 and disables the button.
    updateCount();
}

void ImportDialog::updateCount() {
    const std::size_t tokens = importTokens(toUtf8(text_->toPlainText())).size();
    count_->setText(QStringLiteral("共 %1 个").arg(tokens));
    importButton_->setEnabled(tokens > 0);
}

void ImportDialog::importText() {
    // The text is split again here, so a direct call works without updateCount.
    const int added = importIdentifiers(table_, lock_, importTokens(toUtf8(text_->toPlainText())));
    accept();
    // Emitted after accept(), so receivers find the dialog already closed.
    Q_EMIT imported(added);
}

}  // namespace tarvo
