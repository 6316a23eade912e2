#pragma once
// The search box "搜索框_以前的结果" (in the status bar): identifiers typed or pasted (many at
// once, split like an import) are looked up in the results archive and every archived result
// is listed in the window "以前的结果". The grid menu's "查看以前的结果" uses the same lookup.
#include <QObject>

#include <string>
#include <vector>

class QLineEdit;
class QStatusBar;
class QWidget;

namespace tarvo {

class ResultArchive;

class ArchiveSearch : public QObject {
    Q_OBJECT

public:
    ArchiveSearch(const ResultArchive& archive, QStatusBar& bar, QWidget& window);

    QLineEdit* box() const { return box_; }
    // Searches for the box's text.
    void search();
    // Lists every archived result of the identifiers.
    void showResults(const std::vector<std::string>& identifiers);

private:
    const ResultArchive& archive_;
    QWidget& window_;
    QLineEdit* box_ = nullptr;
};

}  // namespace tarvo
