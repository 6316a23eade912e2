/*
 * Creates the main window's widgets at fixed pixel positions and hands them back as a struct of
 * plain pointers. Qt's parent chain owns the widgets, so the struct may be copied but its pointers
 * end with the window. The central widget comes first because the grids, the footer and the
 * settings panel are its children. The positions of the grids, the footer and the contact button
 * are starting values that layoutMainControls replaces for a given central size; no signals are
 * connected here.
 */
#include "app/gui/main/main_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>

#include "app/gui/main/service_grid.h"
#include "app/gui/main/service_icons.h"

namespace tarvo {

namespace {

// Coordinates are relative to the footer: y 4 and height 24 leave 4 pixels above and below in its
// 32. With the default width of 80, buttons placed 80 apart touch each other, as those from 96 to
// 416 do.
QPushButton* footerButton(QFrame* footer, const char* name, const QString& caption, int x, int width = 80) {
    auto* button = new QPushButton(caption, footer);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(x, 4, width, 24);
    return button;
}

// Returns just the edit; the caption stays with the panel, which deletes it. The caption ends at x
// 194 and the edit starts at 200, so a label wider than 170 pixels is cut off.
QLineEdit* labelledEdit(QFrame* panel, const QString& label, const char* name, const QString& initial, int y) {
    auto* caption = new QLabel(label, panel);
    caption->setGeometry(24, y, 170, 24);
    auto* edit = new QLineEdit(initial, panel);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(200, y, 120, 24);
    return edit;
}

void buildFooter(MainControls& c) {
    c.footer = new QFrame(c.central);
    c.footer->setObjectName(QStringLiteral("外形框1"));
    c.footer->setFrameShape(QFrame::StyledPanel);
    c.footer->setGeometry(0, 640, kDesignedWidth, kFooterHeight);

    c.footerPicture = new QLabel(c.footer);
    c.footerPicture->setObjectName(QStringLiteral("图片框1"));
    c.footerPicture->setGeometry(8, 4, 24, 24);
    c.footerPicture->setPixmap(footerPicture());

    c.threads = new QLineEdit(QString::fromUtf8(kThreadsInitial), c.footer);
    // The object name ties the edit to its data.ini key; a renamed control no longer matches its
    // stored value.
    c.threads->setObjectName(QStringLiteral("编辑框_线程"));
    c.threads->setGeometry(40, 4, 32, 24);
    c.threads->setToolTip(QStringLiteral("线程数"));

    c.startStop = footerButton(c.footer, "超级按钮9", QString::fromUtf8(kStartCaption), 96);
    c.startStop->setIcon(c.startStop->style()->standardIcon(QStyle::SP_MediaPlay));
    c.clear = footerButton(c.footer, "超级按钮6", QStringLiteral("清空"), 176);
    c.import = footerButton(c.footer, "超级按钮1", QStringLiteral("导入"), 256);
    c.exportButton = footerButton(c.footer, "超级按钮2", QStringLiteral("导出"), 336);
    c.print = footerButton(c.footer, "超级按钮11", QStringLiteral("打印"), 416);
    c.settings = footerButton(c.footer, "超级按钮4", QStringLiteral("设置"), 504);

    c.backupLabel = new QLabel(QString::fromUtf8(kBackupLabelInitial), c.footer);
    c.backupLabel->setObjectName(QStringLiteral("标签1"));
    c.backupLabel->setGeometry(592, 4, 110, 24);

    // Ends at 1024 + 176 = 1200 until the layout moves it flush right; the width set here is what
    // the layout subtracts.
    c.contact = footerButton(c.footer, "超级按钮3", QStringLiteral("联系客服：请访问官网"), 1024, 176);
    c.contact->setFlat(true);
}

void buildSettingsPanel(MainControls& c) {
    c.settingsPanel = new QFrame(c.central);
    c.settingsPanel->setObjectName(QStringLiteral("外形框2"));
    c.settingsPanel->setFrameShape(QFrame::Panel);
    c.settingsPanel->setFrameShadow(QFrame::Raised);
    // The panel lies over the results grid, which would show through without a filled background.
    c.settingsPanel->setAutoFillBackground(true);
    // Stays at this place when the window is resized: layoutMainControls does not move the panel.
    c.settingsPanel->setGeometry(392, 304, 408, 184);

    c.pollInterval = labelledEdit(c.settingsPanel, QStringLiteral("查询间隔时间（秒）"), "编辑框_查询间隔",
                                  QStringLiteral("3"), 40);
    c.pollLimit = labelledEdit(c.settingsPanel, QStringLiteral("获取结果超时次数："), "编辑框_超时次数",
                               QStringLiteral("500"), 80);
    c.cursorFollow = new QCheckBox(QStringLiteral("光标跟随(10)倍数"), c.settingsPanel);
    c.cursorFollow->setObjectName(QStringLiteral("选择框_光标跟随"));
    c.cursorFollow->setGeometry(24, 120, 200, 24);
    c.closeSettings = new QPushButton(QStringLiteral("X"), c.settingsPanel);
    c.closeSettings->setObjectName(QStringLiteral("按钮1"));
    c.closeSettings->setGeometry(376, 6, 24, 24);
    // Hidden explicitly, since showing the window would otherwise show the panel with it.
    c.settingsPanel->hide();
}

}  // namespace

MainControls buildMainControls(QMainWindow& window) {
    MainControls c;
    c.aboutMenu = window.menuBar()->addMenu(QStringLiteral("关于"));
    c.aboutMenu->setObjectName(QStringLiteral("关于"));
    c.homepage = c.aboutMenu->addAction(QStringLiteral("官网"));
    c.homepage->setObjectName(QStringLiteral("官网"));

    c.central = new QWidget(&window);
    c.central->setObjectName(QStringLiteral("centralWidget"));
    window.setCentralWidget(c.central);

    c.serviceGrid = new QTableWidget(c.central);
    c.serviceGrid->setObjectName(QStringLiteral("高级表格2"));
    c.serviceGrid->setGeometry(0, 0, kServiceGridWidth, 640);
    setupServiceGrid(*c.serviceGrid);

    c.resultGrid = new QTableView(c.central);
    c.resultGrid->setObjectName(QStringLiteral("高级表格1"));
    c.resultGrid->setGeometry(kServiceGridWidth, 0, 928, 640);
    // Several rows can be selected at once, which the command for earlier results relies on.
    c.resultGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.resultGrid->verticalHeader()->setDefaultSectionSize(22);
    c.resultGrid->setWordWrap(false);

    // Built after the grids because later siblings are stacked on top; made earlier, the settings
    // panel would lie beneath the results grid.
    buildFooter(c);
    buildSettingsPanel(c);

    c.cacheHint = new QLabel(QString::fromUtf8(kCacheHintText), c.central);
    c.cacheHint->setObjectName(QStringLiteral("标签_缓存提示"));
    // Ends at y 208 + 88 = 296, above the settings panel's top at 304, so the two do not overlap.
    c.cacheHint->setGeometry(504, 208, 472, 88);
    c.cacheHint->setAlignment(Qt::AlignCenter);
    c.cacheHint->setAutoFillBackground(true);
    c.cacheHint->setFrameShape(QFrame::Box);
    QFont hintFont = c.cacheHint->font();
    hintFont.setPixelSize(20);
    c.cacheHint->setFont(hintFont);
    c.cacheHint->hide();

    return c;
}

void layoutMainControls(const MainControls& c, int width, int height) {
    // Clamped so that a central area lower than the footer gives a grid height of 0, not a
    // negative one. A height of 700 gives 668; a height of 20 gives 0 and puts the footer at the
    // top.
    const int gridHeight = std::max(0, height - kFooterHeight);
    c.resultGrid->setGeometry(kServiceGridWidth, 0, std::max(0, width - kServiceGridWidth), gridHeight);
    c.footer->setGeometry(0, gridHeight, width, kFooterHeight);
    // Reads the footer's new position, so the footer must be placed first; otherwise the service
    // list would keep the height from the previous size.
    c.serviceGrid->setGeometry(0, 0, kServiceGridWidth, c.footer->y());
    // Only x changes: at a width of 1213 the button starts at 1213 - 176 = 1037.
    c.contact->move(width - c.contact->width(), c.contact->y());
}

}  // namespace tarvo
