#pragma once
// The window "选择保存的内容": one check box per results-grid column (the check-mark column
// captioned "请勿勾选"), check all / invert / uncheck all, and "导出文档", which remembers the
// unticked columns for the service in file/Options.ini and hands the choice to the export.
// A stored choice that no longer fits the columns is reset, with a notice and its "X".
// It does not block the main window.
#include <QWidget>

#include <string>

#include "exchange/export_columns.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tarvo {

inline constexpr const char* kChooserTitle = "选择保存的内容";
inline constexpr const char* kChoiceResetNotice = "此服务结果列数发生变化已重置";

class ExportChooserWindow : public QWidget {
    Q_OBJECT

public:
    // shortName keys the stored choice; the chooser reads it at once.
    ExportChooserWindow(ExportColumnChooser chooser, ColumnChoiceStore store, std::string shortName,
                        QWidget* parent = nullptr);

    const ExportColumnChooser& chooser() const { return chooser_; }
    bool resetNoticeShown() const;

    void checkAll();
    void invertSelection();
    void uncheckAll();
    // "导出文档": stores the choice, emits exportChosen and closes.
    void exportPressed();

Q_SIGNALS:
    // The choice to export with; the window closes right after (whatever the export does).
    void exportChosen(const ColumnSelection& selection);

private:
    void itemChanged(QListWidgetItem* item);
    void showTicks();
    void setResetNoticeVisible(bool visible);

    ExportColumnChooser chooser_;
    ColumnChoiceStore store_;
    std::string shortName_;
    QListWidget* list_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* hideNotice_ = nullptr;
};

}  // namespace tarvo
