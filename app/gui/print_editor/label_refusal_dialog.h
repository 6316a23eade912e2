#pragma once
// The list of labels that will not print, shown before anything is printed: one line per
// problem ("第3行：条形码内容为空"), and the choice to print the other labels or to cancel.
#include <QDialog>
#include <QStringList>

#include <string>
#include <vector>

namespace tarvo {

struct RefusedLabel {
    int row = 0;  // the results row (1 = the first data row); 0 = the label in the editor
    std::vector<std::string> problems;
};

// "第N行：reason" for every problem of every refused label ("reason" alone for row 0).
QStringList refusalLines(const std::vector<RefusedLabel>& refused);

class LabelRefusalDialog : public QDialog {
    Q_OBJECT

public:
    // printable: how many labels have no problem; with none, the dialog only informs.
    LabelRefusalDialog(const std::vector<RefusedLabel>& refused, int printable, QWidget* parent = nullptr);
};

// Shows the list (through MessageBoxes when tests script the answers); true when the operator
// chose to print the `printable` other labels.
bool askPrintOthers(QWidget* parent, const std::vector<RefusedLabel>& refused, int printable);

}  // namespace tarvo
