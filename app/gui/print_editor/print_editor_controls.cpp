/*
 * Builds the editor window's widget tree and hands back raw pointers to the parts that other code
 * has to reach. buildPrintEditorControls picks up the design surface, then passes one
 * PrintEditorControls by reference through designPage and rightColumn, which calls notesGroup;
 * each fills in its own share. Widgets are mostly created without a parent and get one when a
 * layout, tab widget or scroll area takes them, so the window ends up owning the tree and the
 * pointers are valid only while it lives. No signals are connected here, so the starting values
 * set along the way trigger nothing in the editor.
 */
#include "app/gui/print_editor/print_editor_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/gui/common/clickable_label.h"
#include "app/gui/print_editor/label_design_surface.h"
#include "app/gui/print_editor/label_ruler.h"

namespace tarvo {

namespace {

// Forwards the arguments to T's constructor and sets the object name, decoded as UTF-8 because the
// names are Chinese. The result has no parent unless one is among the arguments: the caller must
// put it into a layout or container, or nothing owns it and showing it would open a separate
// window.
template <typename T, typename... Args>
T* named(const char* name, Args&&... args) {
    T* widget = new T(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QPushButton* button(const char* name, const char* caption) {
    return named<QPushButton>(name, QString::fromUtf8(caption));
}

QLineEdit* edit(const char* name, const char* text = "") { return named<QLineEdit>(name, QString::fromUtf8(text)); }

// Needs c.surface to be set and already sized: the surface is moved into the canvas here and its
// width and height decide the canvas size.
QWidget* designPage(PrintEditorControls& c) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);

    // Rulers and surface scroll together; the surface's origin lies at the rulers' origin.
    auto* canvas = new QWidget;
    // The canvas has no layout, so its children stay where move() puts them. Both rulers start one
    // thickness in, which leaves an empty 24 x 24 corner and puts their zero marks at the
    // surface's top left.
    c.topRuler = new LabelRuler(Qt::Horizontal, canvas);
    c.leftRuler = new LabelRuler(Qt::Vertical, canvas);
    c.topRuler->move(kRulerThickness, 0);
    c.leftRuler->move(0, kRulerThickness);
    // setParent moves a widget to (0, 0) of its new parent, so the move has to come after it.
    c.surface->setParent(canvas);
    c.surface->move(kRulerThickness, kRulerThickness);
    // A surface of 400 x 300 gives a canvas of 424 x 324. The rulers may be longer; the canvas
    // clips them. The size is taken once here, so a later change of the surface's size needs the
    // canvas resized as well, or the scroll range no longer matches.
    canvas->setFixedSize(c.surface->width() + kRulerThickness, c.surface->height() + kRulerThickness);
    c.surfaceArea = new QScrollArea;
    c.surfaceArea->setWidget(canvas);
    c.surfaceArea->setMinimumHeight(200);
    // The only stretch in this column: spare height goes to the design surface, while the tabs at
    // the bottom are capped at 230 pixels.
    column->addWidget(c.surfaceArea, 1);

    c.statusBar = named<QStatusBar>("状态条1");
    // The bar sits inside a row of buttons, not in the window's corner, where a size grip would
    // belong.
    c.statusBar->setSizeGripEnabled(false);
    c.readout = new QLabel;
    // Added as a normal widget, so a temporary showMessage() on the bar would cover the readout
    // until it expires.
    c.statusBar->addWidget(c.readout, 1);
    auto* buttons = new QHBoxLayout;
    c.resetCodes = button("按钮_条码复位", "条码复位");
    c.saveTemplate = button("按钮_保存模板", "保存模板");
    c.designFit = button("按钮_设计适合", "适合");
    c.designActual = button("按钮_设计原大", "100%");
    c.designIn = button("按钮_设计放大", "放大");
    c.designOut = button("按钮_设计缩小", "缩小");
    buttons->addWidget(c.statusBar, 1);
    for (QPushButton* b : {c.designFit, c.designActual, c.designIn, c.designOut}) buttons->addWidget(b);
    buttons->addWidget(c.resetCodes);
    buttons->addWidget(c.saveTemplate);
    column->addLayout(buttons);

    c.innerTabs = named<QTabWidget>("高级选择夹3");
    c.innerTabs->setMaximumHeight(230);
    // Page "预览": the label as it prints.
    c.previewGroup = named<QGroupBox>("分组框_标签预览", QStringLiteral("标签预览"));
    // The zoom buttons and 刷新预览 above the preview, which scrolls in its own area: a large
    // label never grows the window.
    auto* previewLayout = new QVBoxLayout(c.previewGroup);
    previewLayout->setContentsMargins(4, 2, 4, 4);
    auto* zoomRow = new QHBoxLayout;
    c.zoomFit = button("按钮_预览适合", "适合");
    c.zoomActual = button("按钮_预览原大", "100%");
    c.zoomIn = button("按钮_预览放大", "放大");
    c.zoomOut = button("按钮_预览缩小", "缩小");
    c.zoomText = new QLabel;
    c.refreshPreview = button("按钮_预览", "刷新预览");
    for (QPushButton* b : {c.zoomFit, c.zoomActual, c.zoomIn, c.zoomOut}) zoomRow->addWidget(b);
    zoomRow->addWidget(c.zoomText);
    zoomRow->addStretch(1);
    zoomRow->addWidget(c.refreshPreview);
    previewLayout->addLayout(zoomRow);
    c.preview = named<QLabel>("画板_标签预览");
    c.preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.previewArea = new QScrollArea;
    c.previewArea->setAlignment(Qt::AlignCenter);
    // The area is not set to resize its widget, so the label keeps its own size: smaller than the
    // area it is centred, larger it scrolls. A new picture of another size therefore needs the
    // label resized too.
    c.previewArea->setWidget(c.preview);
    previewLayout->addWidget(c.previewArea, 1);
    c.innerTabs->addTab(c.previewGroup, QStringLiteral("预览"));

    // Page "编辑模板": the items' grid. The selected element's properties stay beside the pages.
    c.configGrid = named<QTableWidget>("高级表格_配置", 0, 3);
    c.configGrid->setHorizontalHeaderLabels({QStringLiteral("显示"), QStringLiteral("名称"), QStringLiteral("内容")});
    c.configGrid->verticalHeader()->setVisible(false);
    c.configGrid->horizontalHeader()->setStretchLastSection(true);
    // Stops typing into cells; a checkable item's box can still be clicked, since that does not
    // depend on the edit triggers.
    c.configGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.configGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.configGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    c.innerTabs->addTab(c.configGrid, QStringLiteral("编辑模板"));

    c.propertyTabs = named<QTabWidget>("高级选择夹5");
    c.propertyTabs->setStyleSheet(QStringLiteral("QTabWidget::pane { background: white; }"));
    // The first page added becomes the current one, so the properties start out blank. The order
    // of the addTab calls fixes the indexes: 0 blank, 1 label, 2 barcode, 3 QR code.
    c.propertyTabs->addTab(new QWidget, QStringLiteral("空白"));
    auto* labelPage = new QWidget;
    auto* labelGrid = new QGridLayout(labelPage);
    c.showTitle = named<QCheckBox>("选择框_显示标题", QStringLiteral("显示标题"));
    c.fontList = named<QComboBox>("组合框_字体列表");
    c.fontSize = named<QComboBox>("组合框_字体大小");
    c.bold = button("超级按钮_加粗", "B");
    // The button itself holds the bold state, read through isChecked() as with a check box.
    c.bold->setCheckable(true);
    c.bold->setFixedWidth(32);
    labelGrid->addWidget(c.showTitle, 0, 0, 1, 2);
    labelGrid->addWidget(c.fontList, 1, 0);
    labelGrid->addWidget(c.fontSize, 1, 1);
    labelGrid->addWidget(c.bold, 1, 2);
    labelGrid->setRowStretch(2, 1);
    c.propertyTabs->addTab(labelPage, QStringLiteral("标签"));
    auto* barcodePage = new QWidget;
    auto* barcodeForm = new QVBoxLayout(barcodePage);
    c.barcodeContent = edit("编辑框_条形码内容");
    c.barcodeText = named<QCheckBox>("选择框_条码文字", QStringLiteral("条码下方显示文字（高 2 毫米）"));
    c.barcodeText->setChecked(true);
    barcodeForm->addWidget(new QLabel(QStringLiteral("条形码内容类型")));
    barcodeForm->addWidget(c.barcodeContent);
    barcodeForm->addWidget(c.barcodeText);
    barcodeForm->addStretch(1);
    c.propertyTabs->addTab(barcodePage, QStringLiteral("条形码"));
    auto* qrPage = new QWidget;
    auto* qrForm = new QVBoxLayout(qrPage);
    c.qrContent = edit("编辑框_二维码内容");
    c.qrSymbol = button("按钮_二维码符号", "符号");
    qrForm->addWidget(new QLabel(QStringLiteral("二维码内容显示")));
    auto* qrRow = new QHBoxLayout;
    qrRow->addWidget(c.qrContent, 1);
    qrRow->addWidget(c.qrSymbol);
    qrForm->addLayout(qrRow);
    auto* hint = new QLabel(QStringLiteral("请用“,”隔开 名称看下方标签名称全称"));
    // Without wrapping, this one line of text would set the minimum width of the whole property
    // area.
    hint->setWordWrap(true);
    qrForm->addWidget(hint);
    qrForm->addStretch(1);
    c.propertyTabs->addTab(qrPage, QStringLiteral("二维码"));
    c.propertyTabs->setMaximumHeight(230);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(c.innerTabs, 3);
    bottom->addWidget(c.propertyTabs, 2);
    column->addLayout(bottom);
    return page;
}

// Builds a two-page stack out of a tab widget with its bar hidden, so that both pages share the
// narrow right column. The clickable labels on the pages only look like links until their clicks
// are connected to a page change.
QWidget* notesGroup(PrintEditorControls& c) {
    c.notesTabs = named<QTabWidget>("高级选择夹4");
    c.notesTabs->tabBar()->hide();  // the two labels below turn the pages
    auto* notesPage = new QWidget;
    auto* notes = new QGridLayout(notesPage);
    notes->setContentsMargins(2, 2, 2, 2);
    notes->setVerticalSpacing(2);
    // Indexes run from 0 while names and captions run from 1: i = 2 makes 编辑框_备注3. clearAfterPrint
    // goes back the same way, taking the name's last digit minus one. The count must match the
    // arrays in PrintEditorControls, and the price row below is fixed at grid row 5, right after
    // the fifth note.
    for (int i = 0; i < 5; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        // The temporary QByteArray lives until the end of the statement, so the pointer stays
        // valid while the name is copied into a QString.
        c.notes[i] = edit(QByteArray("编辑框_备注" + n).constData());
        c.clearNotes[i] = named<QCheckBox>(QByteArray("选择框_清_备注" + n).constData(), QStringLiteral("清"));
        notes->addWidget(new QLabel(QStringLiteral("备注") + QString::fromLatin1(n)), i, 0);
        notes->addWidget(c.notes[i], i, 1);
        notes->addWidget(c.clearNotes[i], i, 2);
    }
    c.price = edit("编辑框_价格");
    c.clearPrice = named<QCheckBox>("选择框_清_价格", QStringLiteral("清"));
    notes->addWidget(new QLabel(QStringLiteral("价格")), 5, 0);
    notes->addWidget(c.price, 5, 1);
    notes->addWidget(c.clearPrice, 5, 2);
    c.toFixedPage = new ClickableLabel(QStringLiteral("<u>其他固定标签</u>"));
    c.toFixedPage->setObjectName(QStringLiteral("标签15"));
    notes->addWidget(c.toFixedPage, 6, 1);
    c.notesTabs->addTab(notesPage, QStringLiteral("备注信息"));

    auto* fixedPage = new QWidget;
    auto* fixed = new QGridLayout(fixedPage);
    fixed->setContentsMargins(2, 2, 2, 2);
    fixed->setVerticalSpacing(2);
    c.shopName = edit("编辑框_店名", "某某手机-某某柜台");
    c.slogan = edit("编辑框_标语", "假一赔十，诚信经营");
    c.other = edit("编辑框_其他");
    fixed->addWidget(new QLabel(QStringLiteral("店名")), 0, 0);
    fixed->addWidget(c.shopName, 0, 1);
    fixed->addWidget(new QLabel(QStringLiteral("标语")), 1, 0);
    fixed->addWidget(c.slogan, 1, 1);
    fixed->addWidget(new QLabel(QStringLiteral("其他")), 2, 0);
    fixed->addWidget(c.other, 2, 1);
    // Matches clearAfterPrint, which empties only notes and price; that is why this page has no
    // clear boxes.
    fixed->addWidget(new QLabel(QStringLiteral("固定标签不支持自动清除")), 3, 1);
    c.toNotesPage = new ClickableLabel(QStringLiteral("<u>备注信息</u>"));
    c.toNotesPage->setObjectName(QStringLiteral("标签19"));
    fixed->addWidget(c.toNotesPage, 4, 1);
    fixed->setRowStretch(5, 1);
    c.notesTabs->addTab(fixedPage, QStringLiteral("其他固定标签"));
    return c.notesTabs;
}

// Lays out a grid of five columns: captions in column 0, controls across 1 to 4, which split into
// 2 + 2 for a pair of boxes or 2 + 1 + 1 for a box with two arrows. Controls on one line share the
// value of row, and the last of them advances it with row++; a control added after that one would
// land on the next line.
QWidget* rightColumn(PrintEditorControls& c) {
    auto* column = new QWidget;
    column->setFixedWidth(250);
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(3);
    int row = 0;
    c.printer = named<QComboBox>("组合框_打印机名称");
    grid->addWidget(new QLabel(QStringLiteral("打印机")), row, 0);
    grid->addWidget(c.printer, row++, 1, 1, 4);

    c.labelWidth = edit("编辑框_标签宽度", "50");
    c.labelHeight = edit("编辑框_标签高度", "30");
    grid->addWidget(new QLabel(QStringLiteral("宽×高mm")), row, 0);
    grid->addWidget(c.labelWidth, row, 1, 1, 2);
    grid->addWidget(c.labelHeight, row++, 3, 1, 2);
    c.sizeMessage = new QLabel;
    c.sizeMessage->setWordWrap(true);
    c.sizeMessage->setStyleSheet(QStringLiteral("color: #c00000;"));
    // A hidden widget takes no room in the grid, so the line opens up only while there is a
    // message to show.
    c.sizeMessage->hide();
    grid->addWidget(c.sizeMessage, row++, 0, 1, 5);

    c.offsetX = edit("编辑框_左右偏移", "0");
    c.offsetLeft = button("按钮_偏移_左", "←");
    c.offsetRight = button("按钮_偏移_右", "→");
    c.offsetY = edit("编辑框_上下偏移", "0");
    c.offsetUp = button("按钮_偏移_上", "↑");
    c.offsetDown = button("按钮_偏移_下", "↓");
    for (QPushButton* b : {c.offsetLeft, c.offsetRight, c.offsetUp, c.offsetDown}) b->setFixedWidth(28);
    grid->addWidget(new QLabel(QStringLiteral("左右偏移")), row, 0);
    grid->addWidget(c.offsetX, row, 1, 1, 2);
    grid->addWidget(c.offsetLeft, row, 3);
    grid->addWidget(c.offsetRight, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("上下偏移")), row, 0);
    grid->addWidget(c.offsetY, row, 1, 1, 2);
    grid->addWidget(c.offsetUp, row, 3);
    grid->addWidget(c.offsetDown, row++, 4);

    c.portrait = named<QRadioButton>("单选框_纵向", QStringLiteral("纵向"));
    c.landscape = named<QRadioButton>("单选框_横向", QStringLiteral("横向"));
    // The two buttons exclude each other because they share the column as parent; another radio
    // button placed directly in it would join them. pageSettings reads only this one and takes
    // unchecked as landscape.
    c.portrait->setChecked(true);
    grid->addWidget(new QLabel(QStringLiteral("方向")), row, 0);
    grid->addWidget(c.portrait, row, 1, 1, 2);
    grid->addWidget(c.landscape, row++, 3, 1, 2);

    c.templates = named<QComboBox>("组合框_模板");
    c.defaultTemplate = edit("编辑框_默认模板");
    c.defaultTemplate->hide();
    grid->addWidget(new QLabel(QStringLiteral("模板")), row, 0);
    grid->addWidget(c.templates, row++, 1, 1, 4);
    c.editModeHint = named<QLabel>("标签1", QStringLiteral("编辑模式开启添加删除"));
    c.addTemplate = button("按钮_添加模板", "新建模板");
    c.deleteTemplate = button("按钮_删除模板", "删除模板");
    c.addTemplate->hide();
    c.deleteTemplate->hide();
    // The hint and the two buttons occupy the same cells, columns 1 to 4 of one row. They must be
    // shown in turn: whoever shows the buttons has to hide the hint, or they are drawn over each
    // other.
    grid->addWidget(c.editModeHint, row, 1, 1, 4);
    grid->addWidget(c.addTemplate, row, 1, 1, 2);
    grid->addWidget(c.deleteTemplate, row++, 3, 1, 2);

    c.editMode = button("按钮_编辑展示", kEditModeCaption);
    c.print = button("按钮_打印", "打印标签");
    grid->addWidget(c.editMode, row, 0, 1, 2);
    grid->addWidget(c.print, row++, 2, 1, 3);

    grid->addWidget(notesGroup(c), row++, 0, 1, 5);
    // An empty row takes the spare height, which keeps the close button at the bottom.
    grid->setRowStretch(row++, 1);
    c.close = button("按钮1", "关闭");
    grid->addWidget(c.close, row++, 0, 1, 5);
    // Never visible here, but its place in the grid gives it a parent, so it is destroyed with the
    // window.
    grid->addWidget(c.defaultTemplate, row, 0);
    return column;
}

}  // namespace

// The window must already have a LabelDesignSurface among its children: findChild returns null
// otherwise, and designPage uses the pointer unchecked. It must not have a layout yet either, as
// Qt refuses a second one. Call it once per window.
PrintEditorControls buildPrintEditorControls(QWidget& window) {
    PrintEditorControls c;
    // The surface exists before the page that holds it; the window made it over its layout.
    c.surface = window.findChild<LabelDesignSurface*>();
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    c.outerTabs = named<QTabWidget>("高级选择夹1");
    auto* home = new QLabel(QStringLiteral("在“模板设计”页设计标签：拖动或用方向键移动项目，选中后设置字体；"
                                           "在结果表格中勾选已完成的记录，右键“打印选中”批量打印。"));
    home->setWordWrap(true);
    home->setAlignment(Qt::AlignCenter);
    c.outerTabs->addTab(home, QStringLiteral("首页"));
    auto* design = new QWidget;
    auto* row = new QHBoxLayout(design);
    row->setContentsMargins(0, 0, 0, 0);
    // The design page takes all width left over by the right column, which stays at 250 pixels.
    row->addWidget(designPage(c), 1);
    row->addWidget(rightColumn(c));
    c.outerTabs->addTab(design, QStringLiteral("模板设计"));
    // Opens on the design page instead of the home page; a page inserted before it would change
    // this index.
    c.outerTabs->setCurrentIndex(1);
    outer->addWidget(c.outerTabs);
    return c;
}

}  // namespace tarvo
