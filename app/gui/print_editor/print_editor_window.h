#pragma once
// The print editor window "打印编辑窗口": the label designer (design surface with rulers and
// outline, the items' grid 高级表格_配置, font controls, readout, preview), template management,
// the print settings (printer, size, offsets, orientation, notes and their clear-after-print
// boxes) and printing. Created hidden after the login, shown by the main window's "打印";
// "关闭" remembers the template and saves the settings into data.ini, then hides it.
//
// The window is split over files by concern: this one (creation, selection, fonts, the grid,
// preview, undo), print_editor_templates.cpp (templates, settings, edit mode) and
// print_editor_printing.cpp (printer choice, one label, the checked rows).
#include <QImage>
#include <QUndoStack>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/gui/print_editor/label_design_surface.h"
#include "app/gui/print_editor/print_editor_controls.h"
#include "core/ini_file.h"
#include "core/program_files.h"
#include "labels/label_data.h"
#include "labels/label_layout.h"
#include "labels/label_print_job.h"
#include "platform/shared_table.h"

namespace tarvo {

class LabelOutput;

inline constexpr std::string_view kKeepOneTemplate = "请至少留一个模板";
inline constexpr std::string_view kNewTemplatePrompt = "请输入需要添加的模板名称，请不要与已存在模板名称重复！";
inline constexpr std::string_view kNewTemplateTitle = "新建模板";
// Where the printer choice is remembered (the printer list is not one of the saved controls).
inline constexpr std::string_view kPrinterSection = "打印设置";
inline constexpr std::string_view kPrinterKey = "打印机";
// Controls the editor's "关闭" leaves out of data.ini.
inline constexpr std::string_view kEditorEditBoxExclusions =
    "编辑框_操作技巧|编辑框_注意事项|编辑框_关于|编辑框_二维码内容|编辑框_条形码内容|编辑框_验证码|编辑框_保修";
inline constexpr std::string_view kEditorCheckBoxExclusions = "选择框_回车打印|选择框_显示标题|选择框_条码文字";
inline constexpr std::string_view kEditorRadioExclusions = "单选框_序列号|单选框_imei";
inline constexpr std::string_view kEditorComboExclusions = "组合框_打印机名称|组合框_模板|组合框_信息记录日期";

class PrintEditorWindow : public QWidget {
    Q_OBJECT

public:
    // fieldNames: the label field names of the service list (one item each, in order). files
    // names the template folder, dataIni keeps the window's settings, results gives the label data.
    PrintEditorWindow(ProgramFiles files, IniFile& dataIni, SharedTable& results,
                      const std::vector<std::string>& fieldNames, QWidget* parent = nullptr);
    ~PrintEditorWindow() override;

    const PrintEditorControls& controls() const { return c_; }
    const LabelLayout& layout() const { return layout_; }
    const LabelData& labelData() const { return data_; }
    QUndoStack& undoStack() { return undo_; }

    // Selection: 0, an item's number (1..n), kBarcodeTag or kQrTag.
    int selection() const;
    void selectElement(int selection);
    // Arrow key codes (37..40) move the selection one pixel; then marks and readout.
    void refreshSelection(int key = 0);
    QString readoutText() const;

    // Label data from the results grid's column titles (after a service selection) or from one
    // row, then into the items, grid, codes and preview.
    void buildTitleLabelData();
    void buildRowLabelData(int row);
    // The code pictures: the barcode from the label data's value of the field named by
    // barcodeContent, the QR code from the values of the fields listed in qrContent.
    void refreshBarcode();
    void refreshQr();
    const LabelCodeTexts& codeTexts() const { return codes_; }
    // "符号": a "," after the QR code's fields, the caret behind it.
    void qrSymbolPressed();

    // A note, price, shop-name or slogan box changed.
    void noteChanged(const std::string& name, const QString& text);

    // The item's check box in 高级表格_配置 (item number 1..n) was ticked or unticked.
    void itemShownToggled(int item, bool shown);
    void refreshPreview();
    // The preview picture: the label as it prints, painted at the target resolution (with
    // grey marks on codes that would not print); the window shows it scaled by the zoom.
    const QImage& previewImage() const { return previewImage_; }
    // Screen pixels per printer dot; 0 means "fit the preview's room".
    double previewZoom() const { return zoom_; }
    double shownZoom() const;
    void setPreviewZoom(double zoom);
    void resetCodes();        // "条码复位"
    void toggleEditMode();    // "编辑模板" / "信息展示"
    void closePressed();      // "关闭"
    // Puts the design (positions, fonts, flags, rectangles, contents) of `from` into the
    // layout, keeping the current values (undo and redo).
    void restoreDesign(const LabelLayout& from);

    // Templates (print_editor_templates.cpp).
    void listTemplates();
    void loadTemplate(const QString& name);
    void saveTemplatePressed();
    void createTemplatePressed();
    void deleteTemplatePressed();

    // Printing (print_editor_printing.cpp).
    QString chosenPrinter() const;
    // "打印标签": the current label; false when nothing was printed.
    bool printLabel();
    // "打印选中": one label per checked row whose status is "完成"; returns the labels printed.
    int printCheckedRows();
    // The page settings as typed (size, offsets, orientation).
    LabelPageSettings pageSettings() const;
    // "" when the typed label size can be printed; else the message shown under the boxes.
    QString sizeProblem() const;
    // The printer dots per inch the codes are laid out for: the chosen printer's own
    // resolution, or that of the PDF pages for "打印到PDF".
    int targetDpi() const { return targetDpi_; }
    // The current label as it prints (values, contents, size, offsets, orientation).
    LabelPrintPlan printPlan() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    // A print run ended (the labels printed, and the message shown when one failed).
    void printed(int labels);

private:
    void createItems(const std::vector<std::string>& fieldNames);
    void fillFontLists();
    void connectControls();
    void connectNoteBoxes();
    void measure(LabelItem& item);
    void redrawItem(std::size_t index);
    void loadFontControls();
    void fontControlChanged();
    void showTitleClicked();
    void gridClicked(int row, int column);
    void labelSizeChanged();
    void applyLabelData();
    void setGridValue(std::size_t index);
    void setGridShown(std::size_t index);
    void refreshAll();
    void showPreviewImage();
    // Before printing: the size, then whether the template's fields are in the label data;
    // false (after a message) when nothing may be printed.
    bool sizeAndFieldsPrintable(const QString& title);
    // Undo: the design before a change, and the change recorded when the design differs.
    void beginChange();
    void endChange(const QString& what);
    // Templates and settings.
    void restoreSettings();
    void saveSettings();
    // Printing.
    void fillPrinterList();
    void printerChosen();
    std::unique_ptr<LabelOutput> openOutput();
    void reportPdfWritten(const LabelOutput& output, const QString& title);
    void clearAfterPrint();
    void shiftOffset(QLineEdit* box, int by);

    const ProgramFiles files_;
    IniFile& dataIni_;
    SharedTable& results_;
    LabelLayout layout_;
    LabelData data_;
    LabelCodeTexts codes_;
    PrintEditorControls c_;
    QUndoStack undo_;
    LabelLayout before_;
    bool changing_ = false;
    bool loadingControls_ = false;
    int targetDpi_ = 300;
    int previewDpi_ = 300;  // targetDpi_, or fewer dots for a huge label
    QImage previewImage_;
    double zoom_ = 0;
};

}  // namespace tarvo
