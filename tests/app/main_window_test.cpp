// The main window: start sequence and data.ini sizes, caption, layout rule, settings panel,
// the close question and what closing saves.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>

#include "core/app_identity.h"
#include "core/history_store.h"
#include "gui_harness.h"
#include "gui_test_main.h"

namespace tarvo::test {
namespace {

// Runs the main window on files of its own and compares what it shows with what it stores.
// data.ini supplies the size at start(), receives each later size, and takes the control values
// once closing is confirmed, while the selected service's history file takes the result rows. The
// window stays hidden until the login, so tests of its visible state begin with startAndLogIn().
// An answer to the close question has to be set before close() is called.
struct SizeCase {
    // The texts come height first, but the expected size width first, as QSize takes it: {"600",
    // "800", 800, 600} is 800 wide and 600 high. A null text means the entry is not written.
    const char* height;
    const char* width;
    int expectedWidth;
    int expectedHeight;
};

TEST(MainWindowStart, SizeComesFromDataIniWithTheMinimumsAndTheCaptionIsSet) {
    const SizeCase cases[] = {
        {nullptr, nullptr, kDesignedWidth, kDesignedHeight},  // no entries: the designed size
        {"30", "1000", 1000, kDesignedHeight},                // height below 50 keeps the current one
        {"600", "800", 800, 600},
        {"400", "299", kDesignedWidth, 400},                  // width below 300 keeps the current one
        {"abc", "x640", kDesignedWidth, kDesignedHeight},     // no numbers read as 0
        {"  500", "900px", 900, 500},                         // leading digits count
    };
    for (const SizeCase& c : cases) {
        GuiHarness h;
        // Both entries are written before start() and judged separately: "30" is refused as a
        // height, yet "1000" beside it still sets the width.
        if (c.height != nullptr) h.dataIni().write(kConfigSection, kHeightKey, c.height);
        if (c.width != nullptr) h.dataIni().write(kConfigSection, kWidthKey, c.width);
        MainWindow& window = h.start();
        EXPECT_EQ(window.size(), QSize(c.expectedWidth, c.expectedHeight))
            << (c.height ? c.height : "-") << " x " << (c.width ? c.width : "-");
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarvo查询_version：3.08"));
        EXPECT_TRUE(std::filesystem::is_directory(h.files().historyFolder()));
        ASSERT_NE(h.login(), nullptr) << "the login window opens";
        EXPECT_TRUE(h.login()->isVisible());
        EXPECT_TRUE(h.login()->isModal());
        EXPECT_FALSE(window.isVisible()) << "the main window waits for the login";
    }
}

TEST(MainWindowLayout, GridsFillTheWindowFooterAtTheBottomContactFlushRightAndSizeStored) {
    GuiHarness h;
    h.startAndLogIn();
    MainWindow& window = h.window();
    const MainControls& c = window.controls();
    // The window grows and then shrinks again, so a layout that followed only growth would fail at
    // the third size.
    for (const QSize size : {QSize(800, 600), QSize(1400, 900), QSize(1000, 748)}) {
        window.resize(size);
        // The new size reaches the child widgets through events. The central widget's width shows
        // that it has arrived, and one more round of events lets the rest settle before positions
        // are read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.central->size().width() == size.width(); }, kWaitMs));
        QApplication::processEvents();
        const QSize area = c.central->size();
        // QRect::right() is left + width - 1: a widget at x 0 that is 800 wide gives 799. The 1 is
        // added to get the real edge, and likewise for bottom() below.
        EXPECT_EQ(c.resultGrid->geometry().right() + 1, area.width());
        EXPECT_EQ(c.resultGrid->x(), kServiceGridWidth);
        EXPECT_EQ(c.footer->geometry().bottom() + 1, area.height()) << "footer at the bottom";
        EXPECT_EQ(c.footer->y(), c.resultGrid->height()) << "footer right under the results";
        EXPECT_EQ(c.footer->width(), area.width());
        EXPECT_EQ(c.serviceGrid->height(), c.footer->y()) << "service list down to the footer";
        EXPECT_EQ(c.contact->geometry().right() + 1, area.width()) << "contact button flush right";
        EXPECT_GT(window.status().bar()->y(), c.central->geometry().bottom()) << "status bar below everything";

        // Every size change is written at once.
        EXPECT_EQ(h.dataIni().read(kConfigSection, kHeightKey), std::to_string(size.height()));
        EXPECT_EQ(h.dataIni().read(kConfigSection, kWidthKey), std::to_string(size.width()));
    }
}

TEST(MainWindowLayout, LongStatusBarTextsNeverWidenTheWindow) {
    GuiHarness h;
    h.startAndLogIn();
    MainWindow& window = h.window();
    // Starts narrow, so that a status bar whose texts counted towards the minimum width would push
    // the window past 640.
    window.resize(640, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == 640; }, kWaitMs));
    // A batch's counters, a large balance and charge: the status bar clips, the window stays.
    window.status().showBalance("123456789012.34");
    window.status().showExpectedCharge("99999999.999", 1000000000);
    window.status().showRecordCount(1000000000);
    window.status().showProgress(1, 1000000000);
    // One layout change can queue another, so several rounds are run; a widening that came late
    // would otherwise be missed.
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    EXPECT_EQ(window.width(), 640);
}

TEST(MainWindowControls, DesignedNamesTextsAndTheSettingsPanel) {
    GuiHarness h;
    h.startAndLogIn();
    struct Expected {
        const char* name;
        const char* text;
    };
    const Expected buttons[] = {{"超级按钮9", "开始"}, {"超级按钮6", "清空"}, {"超级按钮1", "导入"},
                                {"超级按钮4", "设置"}, {"按钮1", "X"}};
    for (const Expected& e : buttons) {
        QPushButton* b = h.button(e.name);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b->text(), QString::fromUtf8(e.text)) << e.name;
    }
    const Expected edits[] = {{"编辑框_线程", "20"}, {"编辑框_查询间隔", "3"}, {"编辑框_超时次数", "500"}};
    for (const Expected& e : edits) {
        ASSERT_NE(h.edit(e.name), nullptr) << e.name;
        EXPECT_EQ(h.edit(e.name)->text(), QString::fromUtf8(e.text)) << e.name;
    }
    EXPECT_EQ(h.child<QLabel>("标签1")->text(), QStringLiteral("自动备份（30s）"));
    EXPECT_EQ(h.child<QCheckBox>("选择框_光标跟随")->text(), QStringLiteral("光标跟随(10)倍数"));
    EXPECT_FALSE(h.child<QCheckBox>("选择框_光标跟随")->isChecked());
    EXPECT_NE(h.child<QTableView>("高级表格1"), nullptr);
    EXPECT_NE(h.child<QStatusBar>("状态条1"), nullptr);
    EXPECT_NE(h.child<QTimer>("时钟1"), nullptr);
    // No service is selected after the login, so the header asks for one and the model has no
    // rows.
    EXPECT_EQ(h.window().resultModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("请选择服务"));
    EXPECT_EQ(h.window().resultModel().rowCount(), 0);

    // isVisible() is true only when the parents are shown as well, so opening the panel can be
    // checked only after the login has brought up the window.
    QFrame* panel = h.child<QFrame>("外形框2");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    QTest::mouseClick(h.button("超级按钮4"), Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    QTest::mouseClick(h.button("按钮1"), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
}

TEST(MainWindowClose, NoKeepsTheWindowOpenAndWritesNothing) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319"));
    // The changed value gives a save something to write; without it an unchanged data.ini would
    // prove little.
    h.edit("编辑框_线程")->setText(QStringLiteral("7"));
    // Writes still waiting in the event queue have to land before the snapshot, or they would look
    // like writes made by the refused close.
    QApplication::processEvents();
    const std::string before = readFileBytes(h.files().dataIni());
    const std::string historyBefore = readFileBytes(*h.files().historyFile("9"));  // written by the import
    QSignalSpy ended(&h.window(), &MainWindow::endRequested);

    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    // close() returns false when the window ignores the close event, which is how the answer No
    // shows up here.
    EXPECT_FALSE(h.window().close());
    EXPECT_TRUE(h.window().isVisible());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(readFileBytes(h.files().dataIni()), before);
    EXPECT_EQ(readFileBytes(*h.files().historyFile("9")), historyBefore) << "nothing saved";
    ASSERT_FALSE(MessageBoxes::shown().empty());
    EXPECT_EQ(MessageBoxes::shown().back().text, QStringLiteral("你要确认关闭吗？\r\nConfirm To Quit？"));
    EXPECT_EQ(MessageBoxes::shown().back().title, QStringLiteral("询问："));
}

TEST(MainWindowClose, YesSavesTheControlsAndTheHistoryAndTheNextStartRestoresThem) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319 356796486317327"));
    h.edit("编辑框_线程")->setText(QStringLiteral("7"));
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("5"));
    h.child<QCheckBox>("选择框_光标跟随")->setChecked(true);
    QSignalSpy ended(&h.window(), &MainWindow::endRequested);

    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    EXPECT_TRUE(h.window().close());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.front().front().toInt(), 0);

    IniFile ini = h.dataIni();
    EXPECT_EQ(ini.read("编辑框", "编辑框_线程"), "7");
    EXPECT_EQ(ini.read("编辑框", "编辑框_查询间隔"), "5");
    // This edit was not touched, so closing stores unchanged values along with the changed ones.
    EXPECT_EQ(ini.read("编辑框", "编辑框_超时次数"), "500");
    // A ticked box is stored as the word 真, not as a number.
    EXPECT_EQ(ini.read("选择框", "选择框_光标跟随"), "真");
    EXPECT_EQ(ini.read("编辑框", "编辑框_用户名"), "") << "the login window's fields are not the main window's";
    EXPECT_EQ(ini.read("编辑框", "编辑框_key"), "");
    EXPECT_EQ(readFileBytes(h.files().dataIni()).find(kDemoKey), std::string::npos);

    // The history file holds the imported rows although no batch ran.
    ResultTable saved;
    HistoryStore store(*h.files().historyFile("9"));
    ASSERT_TRUE(store.load(saved));
    // Row 0 comes back from the file too, so two identifiers make three rows and the second one is
    // in row 2.
    EXPECT_EQ(saved.rowCount(), 3);
    EXPECT_EQ(saved.cellText(2, col::kIdentifier), "356796486317327");

    // A new start shows the saved values again.
    h.closeWindow();
    // No login follows: start() alone has to put the saved values back into the controls.
    h.start();
    EXPECT_EQ(h.edit("编辑框_线程")->text(), QStringLiteral("7"));
    EXPECT_EQ(h.edit("编辑框_查询间隔")->text(), QStringLiteral("5"));
    EXPECT_TRUE(h.child<QCheckBox>("选择框_光标跟随")->isChecked());
}

}  // namespace
}  // namespace tarvo::test
