/*
 * Turns typed text into distinct upper-case identifiers and passes what the archive finds for them
 * to a results window. Enter runs search(), which ends in showResults(); a caller that already has
 * identifiers can start there, without the clean-up.
 */
#include "app/gui/main/archive_search.h"

#include <QLineEdit>
#include <QStatusBar>

#include <cctype>
#include <set>

#include "app/gui/dialogs/earlier_results_window.h"
#include "archive/result_archive.h"
#include "exchange/fast_import.h"
#include "platform/qt_text.h"

namespace tarvo {

ArchiveSearch::ArchiveSearch(const ResultArchive& archive, QStatusBar& bar, QWidget& window)
    : QObject(&window), archive_(archive), window_(window), box_(new QLineEdit(&bar)) {
    box_->setObjectName(QStringLiteral("搜索框_以前的结果"));
    box_->setPlaceholderText(QStringLiteral("搜索以前的结果：IMEI/序列号（可粘贴多个），回车"));
    box_->setClearButtonEnabled(true);
    box_->setMinimumWidth(300);
    bar.addPermanentWidget(box_);
    connect(box_, &QLineEdit::returnPressed, this, &ArchiveSearch::search);
}

void ArchiveSearch::search() {
    std::vector<std::string> identifiers;
    std::set<std::string> seen;
    for (std::string& token : tokenise(toUtf8(box_->text()))) {
        // The cast matters: toupper is undefined for negative values, which a plain char can give
        // for non-ASCII UTF-8 bytes.
        for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // With "ab1 AB1" the second insert fails, so one "AB1" is looked up, in typed order.
        if (seen.insert(token).second) identifiers.push_back(std::move(token));
    }
    if (identifiers.empty()) return;
    showResults(identifiers);
}

void ArchiveSearch::showResults(const std::vector<std::string>& identifiers) {
    showEarlierResults(archive_.find(identifiers), static_cast<int>(identifiers.size()), &window_);
}

}  // namespace tarvo
