/*
 * Runs the label designer around one LabelLayout, which the controls change and from which the
 * surface and the preview are drawn. A change by the user goes through beginChange, an edit of
 * layout_, a refresh of surface and readout, and endChange, which records the two designs for
 * undo. Label data takes another path: it is built from the results table or the note boxes,
 * written into the items and grid, and makes no undo step. The selection is kept by the surface,
 * and loadingControls_ keeps the code's own writes to the controls from being taken for user
 * input.
 */
#include "app/gui/print_editor/print_editor_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "app/gui/common/clickable_label.h"
#include "app/gui/print_editor/label_design_surface.h"
#include "app/gui/print_editor/label_ruler.h"
#include "core/leading_number.h"
#include "labelrender/label_painter.h"
#include "labels/barcode_image.h"
#include "platform/control_state_codec.h"
#include "platform/local_clock.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

// Indexes into propertyTabs, so they have to follow the order in which its tabs are added.
constexpr int kLabelPage = 1;
constexpr int kBarcodePage = 2;
constexpr int kQrPage = 3;

// A change of the design, undone and redone as a whole.
class DesignChange : public QUndoCommand {
public:
    // Holds two complete layouts instead of a difference, so a step can be applied whatever it
    // changed. The window is held by reference; that holds because its own undo_ stack owns the
    // commands.
    DesignChange(PrintEditorWindow& window, LabelLayout before, LabelLayout after, const QString& text)
        : QUndoCommand(text), window_(window), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { window_.restoreDesign(before_); }
    void redo() override {
        // QUndoStack::push calls redo() at once. Without this flag each recorded change would be
        // applied a second time, with all the control updates of restoreDesign.
        if (first_) {
            first_ = false;  // the change is already in the layout
            return;
        }
        window_.restoreDesign(after_);
    }

private:
    PrintEditorWindow& window_;
    LabelLayout before_, after_;
    bool first_ = true;
};

// Compares only what an undo step restores. Names, values, texts and measured sizes are left out,
// so new label data alone does not count as a change of the design.
bool sameDesign(const LabelLayout& a, const LabelLayout& b) {
    if (a.items.size() != b.items.size() || !(a.barcodeRect == b.barcodeRect) || !(a.qrRect == b.qrRect) ||
        a.barcodeText != b.barcodeText ||
        a.barcodeContent != b.barcodeContent || a.qrContent != b.qrContent) {
        return false;
    }
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        const LabelItem& x = a.items[i];
        const LabelItem& y = b.items[i];
        if (x.left != y.left || x.top != y.top || !(x.font == y.font) || x.showTitle != y.showTitle ||
            x.shown != y.shown) {
            return false;
        }
    }
    return true;
}

// "26.4" or "3": tenths of a millimetre in the shortest decimal form.
QString tenthsText(int tenths) {
    // The sign is taken off first because integer division would lose it: -5 gives magnitude 5,
    // then "-" + "0" + "." + "5" = "-0.5". Likewise 264 becomes "26.4" and 30 becomes "3".
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const int magnitude = tenths < 0 ? -tenths : tenths;
    if (magnitude % 10 == 0) return sign + QString::number(magnitude / 10);
    return sign + QString::number(magnitude / 10) + QLatin1Char('.') + QString::number(magnitude % 10);
}

// The cast cuts off toward zero instead of rounding, which is why the readout marks its
// millimetres with "≈".
int millimetreTenths(int pixels) { return static_cast<int>(pixels / kPixelsPerMm * 10); }

}  // namespace

// The order of the steps matters. Items and grid rows must exist before listTemplates loads a
// template into them, and the font lists are filled before restoreSettings sets the combos. The
// restored size boxes feed labelSizeChanged, and the restored default template name feeds
// listTemplates. Signals are connected last, so that none of this filling runs the handlers;
// labelSizeChanged is therefore called by hand. The surface is created with this window as parent,
// which owns it.
PrintEditorWindow::PrintEditorWindow(ProgramFiles files, IniFile& dataIni, SharedTable& results,
                                     const std::vector<std::string>& fieldNames, QWidget* parent)
    : QWidget(parent, Qt::Window), files_(std::move(files)), dataIni_(dataIni), results_(results) {
    setObjectName(QStringLiteral("打印编辑窗口"));
    setWindowTitle(QStringLiteral("打印编辑窗口"));
    resize(kEditorWidth, kEditorHeight);
    new LabelDesignSurface(layout_, codes_, this);
    c_ = buildPrintEditorControls(*this);
    c_.innerTabs->setCurrentIndex(0);
    c_.propertyTabs->setCurrentIndex(0);

    createItems(fieldNames);
    fillPrinterList();
    c_.surface->setTargetDpi(targetDpi_);
    fillFontLists();
    restoreSettings();
    labelSizeChanged();
    listTemplates();
    connectControls();
    connectNoteBoxes();
    undo_.clear();
}

PrintEditorWindow::~PrintEditorWindow() = default;

// Item i sits in grid row i and has selection number i + 1; the other methods rely on this. Column
// 0 holds the check box, column 1 the name and column 2 the value.
void PrintEditorWindow::createItems(const std::vector<std::string>& fieldNames) {
    layout_ = makeLabelLayout(fieldNames);
    QTableWidget* grid = c_.configGrid;
    grid->setRowCount(static_cast<int>(layout_.items.size()));
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        measure(layout_.items[i]);
        auto* shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        grid->setItem(static_cast<int>(i), 0, shown);
        grid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(toQString(layout_.items[i].name)));
        grid->setItem(static_cast<int>(i), 2, new QTableWidgetItem);
        setGridShown(i);
    }
}

void PrintEditorWindow::fillFontLists() {
    QStringList families;
    for (const QString& family : QFontDatabase::families()) {
        // On Windows a leading "@" marks the variant of a font for vertical writing, which would
        // only double the list.
        if (!family.contains(QLatin1Char('@'))) families << family;
    }
    const QString preferred = QStringLiteral("微软雅黑");
    if (!families.contains(preferred)) families.prepend(preferred);  // templates name it; it maps to a CJK font
    c_.fontList->addItems(families);
    for (int size = 1; size <= 72; ++size) c_.fontSize->addItem(QString::number(size));
    c_.fontList->setCurrentText(preferred);
    c_.fontSize->setCurrentText(QStringLiteral("8"));
}

void PrintEditorWindow::connectControls() {
    LabelDesignSurface* surface = c_.surface;
    connect(surface, &LabelDesignSurface::elementPressed, this, &PrintEditorWindow::selectElement);
    // A drag is one undo step however far it goes: the snapshot is taken at its start and compared
    // at its end. Moves in between update the marks and the readout only, and the preview is
    // rendered once, after the drop.
    connect(surface, &LabelDesignSurface::dragStarted, this, &PrintEditorWindow::beginChange);
    connect(surface, &LabelDesignSurface::dragMoved, this, [this] { refreshSelection(0); });
    connect(surface, &LabelDesignSurface::dragFinished, this, [this] {
        refreshSelection(0);
        endChange(QStringLiteral("移动"));
        refreshPreview();
    });
    // Each arrow press becomes its own undo step. Another key moves nothing, so endChange finds
    // the same design and records nothing.
    connect(surface, &LabelDesignSurface::keyPressed, this, [this](int key) {
        beginChange();
        refreshSelection(key);
        endChange(QStringLiteral("微调"));
        if (key >= kKeyLeft && key <= kKeyDown) refreshPreview();
    });
    connect(c_.configGrid, &QTableWidget::cellClicked, this, &PrintEditorWindow::gridClicked);
    connect(c_.configGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also fires when the code itself writes a cell, hence the flag. Only column 0
        // carries the check box.
        if (loadingControls_ || item->column() != 0) return;
        itemShownToggled(item->row() + 1, item->checkState() == Qt::Checked);
    });
    connect(c_.showTitle, &QCheckBox::clicked, this, &PrintEditorWindow::showTitleClicked);
    // textActivated and clicked come from the user alone, so loadFontControls can set these
    // controls without being taken for a font change.
    connect(c_.fontList, &QComboBox::textActivated, this, &PrintEditorWindow::fontControlChanged);
    connect(c_.fontSize, &QComboBox::textActivated, this, &PrintEditorWindow::fontControlChanged);
    connect(c_.bold, &QPushButton::clicked, this, &PrintEditorWindow::fontControlChanged);
    connect(c_.labelWidth, &QLineEdit::textChanged, this, &PrintEditorWindow::labelSizeChanged);
    connect(c_.labelHeight, &QLineEdit::textChanged, this, &PrintEditorWindow::labelSizeChanged);
    connect(c_.resetCodes, &QPushButton::clicked, this, &PrintEditorWindow::resetCodes);
    connect(c_.refreshPreview, &QPushButton::clicked, this, &PrintEditorWindow::refreshPreview);
    connect(surface, &LabelDesignSurface::zoomChanged, this, [this](double zoom) {
        c_.topRuler->setZoom(zoom);
        c_.leftRuler->setZoom(zoom);
        // The surface's parent holds the rulers too, so it has to grow with the zoomed surface
        // plus the thickness of one ruler in each direction.
        c_.surface->parentWidget()->setFixedSize(c_.surface->width() + kRulerThickness,
                                                 c_.surface->height() + kRulerThickness);
    });
    connect(c_.designFit, &QPushButton::clicked, this,
            [this] { c_.surface->setZoom(c_.surface->fitZoom(c_.surfaceArea->viewport()->size() - QSize(kRulerThickness, kRulerThickness))); });
    connect(c_.designActual, &QPushButton::clicked, this, [this] { c_.surface->setZoom(1); });
    connect(c_.designIn, &QPushButton::clicked, this, [this] { c_.surface->setZoom(c_.surface->zoom() * 1.25); });
    connect(c_.designOut, &QPushButton::clicked, this, [this] { c_.surface->setZoom(c_.surface->zoom() / 1.25); });
    connect(c_.zoomFit, &QPushButton::clicked, this, [this] { setPreviewZoom(0); });
    // The zoom counts screen pixels per preview dot. kPixelsPerMm * 25.4 is the screen pixels in
    // an inch, and divided by the dots in an inch it gives the zoom at which showPreviewImage
    // reports 100%.
    connect(c_.zoomActual, &QPushButton::clicked, this, [this] { setPreviewZoom(kPixelsPerMm * 25.4 / previewDpi_); });
    connect(c_.zoomIn, &QPushButton::clicked, this, [this] { setPreviewZoom(shownZoom() * 1.25); });
    connect(c_.zoomOut, &QPushButton::clicked, this, [this] { setPreviewZoom(shownZoom() / 1.25); });
    connect(c_.editMode, &QPushButton::clicked, this, &PrintEditorWindow::toggleEditMode);
    connect(c_.close, &QPushButton::clicked, this, &PrintEditorWindow::closePressed);
    connect(c_.templates, &QComboBox::textActivated, this, &PrintEditorWindow::loadTemplate);
    connect(c_.saveTemplate, &QPushButton::clicked, this, &PrintEditorWindow::saveTemplatePressed);
    connect(c_.addTemplate, &QPushButton::clicked, this, &PrintEditorWindow::createTemplatePressed);
    connect(c_.deleteTemplate, &QPushButton::clicked, this, &PrintEditorWindow::deleteTemplatePressed);
    // The content boxes are the layout's contents; the codes follow at once, so that the
    // designer and the preview always show what would print.
    connect(c_.barcodeContent, &QLineEdit::textChanged, this, [this](const QString& text) {
        layout_.barcodeContent = text.toStdString();
        refreshBarcode();
        refreshPreview();
    });
    connect(c_.qrContent, &QLineEdit::textChanged, this, [this](const QString& text) {
        layout_.qrContent = text.toStdString();
        refreshQr();
        refreshPreview();
    });
    connect(c_.barcodeText, &QCheckBox::clicked, this, [this](bool on) {
        beginChange();
        layout_.barcodeText = on;
        c_.surface->update();
        endChange(QStringLiteral("条码文字"));
        refreshPreview();
    });
    // toggled fires when portrait is switched on and when it is switched off, so this one
    // connection covers both orientations.
    connect(c_.portrait, &QRadioButton::toggled, this, &PrintEditorWindow::refreshPreview);
    connect(c_.offsetX, &QLineEdit::textChanged, this, &PrintEditorWindow::refreshPreview);
    connect(c_.offsetY, &QLineEdit::textChanged, this, &PrintEditorWindow::refreshPreview);
    connect(c_.qrSymbol, &QPushButton::clicked, this, &PrintEditorWindow::qrSymbolPressed);
    // currentIndexChanged also reports changes made by code. The printer list was filled before
    // this connection, so filling it does not reach printerChosen.
    connect(c_.printer, &QComboBox::currentIndexChanged, this, &PrintEditorWindow::printerChosen);
    connect(c_.print, &QPushButton::clicked, this, &PrintEditorWindow::printLabel);
    connect(c_.offsetRight, &QPushButton::clicked, this, [this] { shiftOffset(c_.offsetX, 1); });
    connect(c_.offsetLeft, &QPushButton::clicked, this, [this] { shiftOffset(c_.offsetX, -1); });
    connect(c_.offsetDown, &QPushButton::clicked, this, [this] { shiftOffset(c_.offsetY, 1); });
    connect(c_.offsetUp, &QPushButton::clicked, this, [this] { shiftOffset(c_.offsetY, -1); });
    connect(c_.toFixedPage, &ClickableLabel::pressed, this, [this] { c_.notesTabs->setCurrentIndex(1); });
    connect(c_.toNotesPage, &ClickableLabel::pressed, this, [this] { c_.notesTabs->setCurrentIndex(0); });

    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, &undo_, &QUndoStack::undo);
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
    connect(redo, &QShortcut::activated, &undo_, &QUndoStack::redo);
}

// Ties each box to the label field it feeds: notes[0] to "备注1", up to notes[4] to "备注5". The
// lambdas capture the field name by value, since the loop's variables are gone by the time a box
// changes.
void PrintEditorWindow::connectNoteBoxes() {
    for (int i = 0; i < 5; ++i) {
        const std::string name = "备注" + std::to_string(i + 1);
        connect(c_.notes[i], &QLineEdit::textChanged, this, [this, name](const QString& text) { noteChanged(name, text); });
    }
    const std::pair<QLineEdit*, const char*> fixed[] = {{c_.price, "价格"}, {c_.shopName, "店名"}, {c_.slogan, "标语"}};
    for (const auto& [box, name] : fixed) {
        const std::string key = name;
        connect(box, &QLineEdit::textChanged, this, [this, key](const QString& text) { noteChanged(key, text); });
    }
}

// Has to follow every change of an item's text or font, or the width and height kept in the item
// go stale.
void PrintEditorWindow::measure(LabelItem& item) {
    const QSize extent = labelTextExtent(item.font, item.text, 96);
    item.width = extent.width();
    item.height = extent.height();
}

// The text is put together again before measuring, as measure reads item.text. The preview is left
// to the caller.
void PrintEditorWindow::redrawItem(std::size_t index) {
    LabelItem& item = layout_.items[index];
    item.text = displayText(item.showTitle, item.name, item.value);
    measure(item);
    c_.surface->update();
}

void PrintEditorWindow::setGridValue(std::size_t index) {
    const bool was = loadingControls_;
    loadingControls_ = true;
    c_.configGrid->item(static_cast<int>(index), 2)->setText(toQString(layout_.items[index].value));
    loadingControls_ = was;
}

// Without the flag, writing the check state would come back through itemChanged into
// itemShownToggled, which resets the item's font and moves it. The former flag value is put back
// instead of false, so a call made while another method is loading controls does not end that
// method's protection early.
void PrintEditorWindow::setGridShown(std::size_t index) {
    const bool was = loadingControls_;
    loadingControls_ = true;
    QTableWidgetItem* cell = c_.configGrid->item(static_cast<int>(index), 0);
    const bool shown = layout_.items[index].shown;
    cell->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    cell->setText(shown ? QStringLiteral("显示") : QStringLiteral("隐藏"));
    loadingControls_ = was;
}

int PrintEditorWindow::selection() const { return c_.surface->selection(); }

// The surface gets the selection first, because loadFontControls and refreshSelection read it back
// from there. A number that is neither a code tag nor an existing item changes no page, and
// refreshSelection then returns early.
void PrintEditorWindow::selectElement(int selection) {
    c_.surface->setSelection(selection);
    if (selection == kBarcodeTag || selection == kQrTag) {
        c_.propertyTabs->setCurrentIndex(selection == kBarcodeTag ? kBarcodePage : kQrPage);
    } else if (selection >= 1 && selection <= static_cast<int>(layout_.items.size())) {
        c_.propertyTabs->setCurrentIndex(kLabelPage);
        loadFontControls();
        c_.configGrid->setCurrentCell(selection - 1, 1);
        c_.showTitle->setChecked(layout_.items[selection - 1].showTitle);
        // The arrow keys reach refreshSelection through the surface's keyPressed signal, so the
        // surface needs the keyboard focus.
        c_.surface->setFocus();
    }
    refreshSelection(0);
}

// Shows the selected item's font in the controls; with nothing or a code selected they keep what
// they show.
void PrintEditorWindow::loadFontControls() {
    const int s = selection();
    if (s < 1 || s > static_cast<int>(layout_.items.size())) return;
    const LabelFont& font = layout_.items[s - 1].font;
    const bool was = loadingControls_;
    loadingControls_ = true;
    c_.fontList->setCurrentText(toQString(font.name));
    c_.fontSize->setCurrentText(QString::number(font.size));
    c_.bold->setChecked(font.bold);
    loadingControls_ = was;
}

void PrintEditorWindow::refreshSelection(int key) {
    const int s = selection();
    if (s == 0) return;
    // These point straight into layout_, so one switch can move an item or a code alike. For
    // example, kKeyRight with left = 10 writes 11 into the layout, and key 0 only refreshes marks
    // and readout. Undo and preview are up to the caller.
    int* left = nullptr;
    int* top = nullptr;
    QString name;
    if (s == kBarcodeTag || s == kQrTag) {
        LabelRect& r = s == kBarcodeTag ? layout_.barcodeRect : layout_.qrRect;
        left = &r.left, top = &r.top;
        name = s == kBarcodeTag ? QStringLiteral("条形码") : QStringLiteral("二维码");
    } else if (s >= 1 && s <= static_cast<int>(layout_.items.size())) {
        LabelItem& item = layout_.items[s - 1];
        left = &item.left, top = &item.top;
        name = toQString(item.name);
    } else {
        return;
    }
    switch (key) {
        case kKeyLeft: --*left; break;
        case kKeyRight: ++*left; break;
        case kKeyUp: --*top; break;
        case kKeyDown: ++*top; break;
        default: break;
    }
    // The marks are placed after the move, so that they surround the new position.
    c_.surface->placeMarks();
    c_.surface->update();
    c_.readout->setText(QStringLiteral("[") + name + QStringLiteral("] 像素：[ 左=") + QString::number(*left) +
                        QStringLiteral(", 上=") + QString::number(*top) + QStringLiteral(" ] 毫米：[ 左≈") +
                        tenthsText(millimetreTenths(*left)) + QStringLiteral(", 上≈") +
                        tenthsText(millimetreTenths(*top)) + QStringLiteral(" ]"));
}

QString PrintEditorWindow::readoutText() const { return c_.readout->text(); }

void PrintEditorWindow::fontControlChanged() {
    const int s = selection();
    // The font controls act on label items only; with a code or nothing selected the pick has no
    // effect on the layout.
    if (loadingControls_ || s < 1 || s > static_cast<int>(layout_.items.size())) return;
    beginChange();
    LabelFont& font = layout_.items[s - 1].font;
    font.name = c_.fontList->currentText().toStdString();
    font.size = leadingInt(c_.fontSize->currentText().toStdString());
    font.bold = c_.bold->isChecked();
    redrawItem(s - 1);
    refreshSelection(0);
    c_.surface->setFocus();
    // Shows the font as it was stored, so the size box holds the number leadingInt took from its
    // text.
    loadFontControls();
    endChange(QStringLiteral("字体"));
    refreshPreview();
}

void PrintEditorWindow::showTitleClicked() {
    const int s = selection();
    if (s < 1 || s > static_cast<int>(layout_.items.size())) return;
    beginChange();
    layout_.items[s - 1].showTitle = c_.showTitle->isChecked();
    redrawItem(s - 1);
    refreshSelection(0);
    endChange(QStringLiteral("显示标题"));
    refreshPreview();
}

// Showing or hiding an item also resets its font and position, and hiding turns its title back on;
// the earlier look returns only through undo. The number is the grid row plus 1, and one outside
// the items is ignored.
void PrintEditorWindow::itemShownToggled(int number, bool shown) {
    if (number < 1 || number > static_cast<int>(layout_.items.size())) return;
    beginChange();
    LabelItem& item = layout_.items[number - 1];
    item.font = LabelFont{};  // the prototype's font
    item.shown = shown;
    if (shown) {
        // Just outside the label's lower right corner, where the operator picks it up.
        item.left = static_cast<int>(c_.surface->labelWidthMm() * kPixelsPerMm + 5);
        item.top = static_cast<int>(c_.surface->labelHeightMm() * kPixelsPerMm + 5);
    } else {
        item.left = kParkedLeft;
        item.top = kParkedTop;
        item.showTitle = true;
    }
    setGridShown(number - 1);
    redrawItem(number - 1);
    c_.surface->setSelection(number);
    loadFontControls();
    // Does the remaining selection work and renders the preview. It runs before endChange, which
    // is harmless to the undo step because gridClicked opens no change of its own.
    gridClicked(number - 1, 0);
    endChange(shown ? QStringLiteral("显示项目") : QStringLiteral("隐藏项目"));
}

// Also called by itemShownToggled, not only for a click. The row counts from 0 and the selection
// from 1, so row 2 selects item 3; a row outside the items is ignored.
void PrintEditorWindow::gridClicked(int row, int) {
    if (row < 0 || row >= static_cast<int>(layout_.items.size())) return;
    c_.surface->setSelection(row + 1);
    c_.configGrid->setCurrentCell(row, 1);
    c_.showTitle->setChecked(layout_.items[row].showTitle);
    c_.propertyTabs->setCurrentIndex(kLabelPage);
    loadFontControls();
    redrawItem(row);
    refreshSelection(0);
    c_.surface->setFocus();
    refreshPreview();
}

QString PrintEditorWindow::sizeProblem() const {
    return toQString(labelSizeProblem(c_.labelWidth->text().toStdString(), c_.labelHeight->text().toStdString()));
}

void PrintEditorWindow::labelSizeChanged() {
    // A size out of range is said under the boxes as it is typed; the outline and the preview
    // keep the last size that can be printed.
    const QString problem = sizeProblem();
    c_.sizeMessage->setText(problem);
    c_.sizeMessage->setVisible(!problem.isEmpty());
    // An unusable size goes no further, so the surface is never given one from here.
    if (!problem.isEmpty()) return;
    c_.surface->setLabelSize(c_.labelWidth->text(), c_.labelHeight->text());
    refreshPreview();
}

void PrintEditorWindow::resetCodes() {
    beginChange();
    // Only the upper left corners are set. refreshSelection then brings marks and readout along in
    // case one of the codes is selected.
    layout_.barcodeRect.left = layout_.qrRect.left = 360;
    layout_.barcodeRect.top = layout_.qrRect.top = 0;
    refreshSelection(0);
    c_.surface->update();
    endChange(QStringLiteral("条码复位"));
    refreshPreview();
}

LabelPrintPlan PrintEditorWindow::printPlan() const { return planLabel(layout_, data_, pageSettings()); }

void PrintEditorWindow::refreshPreview() {
    if (!sizeProblem().isEmpty()) return;  // the last printable size stays shown
    LabelPaintOptions options;
    options.problemMarks = true;
    // A huge label is previewed at fewer dots (the codes keep their printed module size in the
    // check and on paper); up to 1000 × 1000 mm stays below 40 million dots.
    const LabelPrintPlan plan = printPlan();
    // The paper size is in tenths of a millimetre, 254 to the inch, so this is the area in square
    // inches.
    const double area = plan.paperWidth / 254.0 * plan.paperHeight / 254.0;
    // Starts again from targetDpi_ each time, so a smaller label regains the full resolution. With
    // 1000 × 1000 mm the area is about 1550 square inches: 300 dpi would need some 139.5 million
    // dots, so it is halved to 150, which needs about 34.9 million and passes.
    previewDpi_ = targetDpi_;
    while (previewDpi_ > 24 && area * previewDpi_ * previewDpi_ > 40e6) previewDpi_ /= 2;
    previewImage_ = renderLabelImage(plan, previewDpi_, options);
    showPreviewImage();
}

void PrintEditorWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (zoom_ == 0) showPreviewImage();  // "fit" follows the room
}

void PrintEditorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A fitted zoom worked out while the window was hidden may rest on a viewport that was not
    // laid out yet, so it is worked out again.
    if (zoom_ == 0) showPreviewImage();
}

// In fit mode the smaller ratio wins, so the whole label is visible. A 1200 × 900 image in a 608 ×
// 308 viewport has 600 × 300 of room after the margin, ratios 0.5 and 0.333, and is shown at
// 0.333. Without an image or room the answer is 1, which also avoids dividing by zero.
double PrintEditorWindow::shownZoom() const {
    if (zoom_ > 0) return zoom_;
    const QSize room = c_.previewArea->viewport()->size() - QSize(8, 8);
    if (previewImage_.isNull() || room.width() <= 0 || room.height() <= 0) return 1;
    return std::min(static_cast<double>(room.width()) / previewImage_.width(),
                    static_cast<double>(room.height()) / previewImage_.height());
}

void PrintEditorWindow::setPreviewZoom(double zoom) {
    // Zero or less means "fit"; any other zoom is held between 0.02 and 8, so repeated presses of
    // the zoom buttons stay in bounds.
    zoom_ = zoom <= 0 ? 0 : std::clamp(zoom, 0.02, 8.0);
    showPreviewImage();
}

void PrintEditorWindow::showPreviewImage() {
    if (previewImage_.isNull()) return;
    const double zoom = shownZoom();
    // At a small zoom a narrow side could be cut to 0 pixels, and scaling to an empty size would
    // give a null image.
    const QSize size(std::max(1, static_cast<int>(previewImage_.width() * zoom)),
                     std::max(1, static_cast<int>(previewImage_.height() * zoom)));
    // Smoothing is used only for shrinking; enlarged dots keep hard edges, so the single printer
    // dots can be seen.
    c_.preview->setPixmap(QPixmap::fromImage(
        previewImage_.scaled(size, Qt::IgnoreAspectRatio, zoom < 1 ? Qt::SmoothTransformation : Qt::FastTransformation)));
    c_.preview->resize(size);
    c_.zoomText->setText(QString::number(std::lround(zoom * previewDpi_ / (kPixelsPerMm * 25.4) * 100)) +
                         QStringLiteral("%"));
}

// Renews the text of the code and repaints the surface, but not the preview, which callers refresh
// after their last change.
void PrintEditorWindow::refreshBarcode() {
    codes_.barcode = barcodeContentText(layout_, data_);
    c_.surface->update();
}

void PrintEditorWindow::refreshQr() {
    // Reads the layout alone, so applyLabelData has to put new values into the items before
    // calling this.
    codes_.qr = qrContentText(layout_);
    c_.surface->update();
}

void PrintEditorWindow::qrSymbolPressed() {
    // setText emits textChanged, whose handler stores the content and refreshes code and preview;
    // nothing more is needed here.
    c_.qrContent->setText(c_.qrContent->text() + QLatin1Char(','));
    c_.qrContent->setFocus(Qt::OtherFocusReason);
    c_.qrContent->setCursorPosition(static_cast<int>(c_.qrContent->text().size()));
}

// Carries data_ to everything that shows it. The items come first, since the grid, the measuring
// and the QR code read from them; the preview is rendered once at the end through refreshAll.
void PrintEditorWindow::applyLabelData() {
    tarvo::applyLabelData(layout_, data_);
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        setGridValue(i);
        measure(layout_.items[i]);
    }
    refreshBarcode();
    refreshQr();
    refreshAll();
}

void PrintEditorWindow::refreshAll() {
    refreshSelection(0);
    c_.surface->update();
    refreshPreview();
}

static LabelNotes currentNotes(const PrintEditorControls& c) {
    LabelNotes notes;
    for (int i = 0; i < 5; ++i) notes[i] = c.notes[i]->text().toStdString();
    return notes;
}

void PrintEditorWindow::buildTitleLabelData() {
    // The table is used only inside the callback; what comes out is the finished LabelData, so no
    // reference to the table is kept.
    data_ = results_.read([this](const ResultTable& table) {
        return tarvo::buildTitleLabelData(table, currentLocalDateTime(), currentNotes(c_));
    });
    applyLabelData();
}

void PrintEditorWindow::buildRowLabelData(int row) {
    data_ = results_.read([this, row](const ResultTable& table) {
        return tarvo::buildRowLabelData(table, row, currentLocalDateTime(), currentNotes(c_));
    });
    applyLabelData();
}

// Updates data and items in place, without building the label data anew from the results table.
// The returned indexes name the items to update, and only those get a new grid value and size.
void PrintEditorWindow::noteChanged(const std::string& name, const QString& text) {
    const std::vector<std::size_t> changed = tarvo::noteChanged(layout_, data_, name, text.toStdString());
    for (std::size_t index : changed) {
        setGridValue(index);
        measure(layout_.items[index]);
    }
    refreshAll();
}

// Call this before the first write to layout_, since the copy taken here is what undo returns to.
// A second call while a change is open keeps the older copy.
void PrintEditorWindow::beginChange() {
    if (changing_) return;
    changing_ = true;
    before_ = layout_;
}

// Without an open change it does nothing, and an unchanged design leaves no empty undo step.
// before_ may be moved away, as the next beginChange fills it again.
void PrintEditorWindow::endChange(const QString& what) {
    if (!changing_) return;
    changing_ = false;
    if (sameDesign(before_, layout_)) return;
    undo_.push(new DesignChange(*this, std::move(before_), layout_, what));
}

// Takes over the design but not the names and values. If an item was moved from left 10 to 40 and
// another row was loaded since, undo puts it back at 10 with the new row's value. That is why the
// text is built again and measured here instead of being copied. A layout with another number of
// items is ignored, as items are matched by index.
void PrintEditorWindow::restoreDesign(const LabelLayout& from) {
    if (from.items.size() != layout_.items.size()) return;
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        LabelItem& item = layout_.items[i];
        const LabelItem& saved = from.items[i];
        item.left = saved.left;
        item.top = saved.top;
        item.font = saved.font;
        item.showTitle = saved.showTitle;
        item.shown = saved.shown;
        item.text = displayText(item.showTitle, item.name, item.value);
        measure(item);
        setGridShown(i);
    }
    layout_.barcodeRect = from.barcodeRect;
    layout_.qrRect = from.qrRect;
    layout_.barcodeContent = from.barcodeContent;
    layout_.qrContent = from.qrContent;
    layout_.barcodeText = from.barcodeText;
    // A changed text runs the textChanged handlers, which refresh the codes and render the
    // preview. Both contents and the other design fields are in layout_ by now, so those handlers
    // work on the complete restored design.
    c_.barcodeContent->setText(toQString(layout_.barcodeContent));
    c_.qrContent->setText(toQString(layout_.qrContent));
    c_.barcodeText->setChecked(layout_.barcodeText);
    loadFontControls();
    refreshAll();
}

}  // namespace tarvo
