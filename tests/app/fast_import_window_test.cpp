// The window "快速导入" driven through the main window's 导入 button against the simulator: the
// opening rules, the balance notice, the live counter and the import button, the duplicate
// warning, both pages' imports and what the main window shows afterwards.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTimer>

#include <mutex>

#include "gui_harness.h"
#include "gui_test_main.h"

namespace tarvo::test {
namespace {

// These helpers find controls by object name and return null for an unknown one. The names are
// UTF-8 in the source, hence fromUtf8.
QLabel* label(FastImportWindow& w, const char* name) { return w.findChild<QLabel*>(QString::fromUtf8(name)); }
QPlainTextEdit* editBox(FastImportWindow& w, const char* name) {
    return w.findChild<QPlainTextEdit*>(QString::fromUtf8(name));
}
QCheckBox* checkBox(FastImportWindow& w, const char* name) { return w.findChild<QCheckBox*>(QString::fromUtf8(name)); }
QPushButton* importButton(FastImportWindow& w) { return w.findChild<QPushButton*>(QStringLiteral("超级按钮1")); }

// Reads under the table's lock and releases it on return, so two calls in a row may see different
// states of the table.
bool checked(GuiHarness& h, int row) {
    std::lock_guard guard(h.window().state().results.lock());
    return h.window().state().results.table().isChecked(row);
}
int width(GuiHarness& h, int column) {
    std::lock_guard guard(h.window().state().results.lock());
    return h.window().state().results.table().columnWidth(column);
}

TEST(FastImportOpen, NeedsAServiceThenFetchesTheBalanceAndShowsTheNotice) {
    GuiHarness h;
    h.startAndLogIn();

    // A plain click instead of openImport, since no import window is expected while no service is
    // chosen.
    QTest::mouseClick(h.button("超级按钮1"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral("请先选择需要查询的服务后在导入")), 1);
    EXPECT_TRUE(h.window().findChildren<FastImportWindow*>().isEmpty());

    struct Case {
        const char* service;
        double credit;
        const char* notice;
    };
    // The number offered is the balance divided by the price, rounded down: 100 / 0.50 gives 200,
    // while 1.19 does not pay for one query at 1.20 and gives 0. A free service gets a text
    // without a number.
    const Case cases[] = {
        {"9", 100, "去除已导入未查询0个，当前可用余额可导入本服务串号200个"},     // price 0.50
        {"100", 1.19, "去除已导入未查询0个，当前可用余额可导入本服务串号0个"},    // price 1.20
        {"10", 3, "去除已导入未查询0个，本服务免费，可导入串号不限数量"},          // free service
    };
    for (const Case& c : cases) {
        h.selectService(c.service);
        // The balance changes at the simulator after the service was chosen, so the status bar can
        // show the new value only if opening the window fetches it again.
        h.simulator().setCredit(kDemoUser, c.credit);
        // The login and the earlier cases have asked for the balance too, so the check compares
        // against the count taken just before opening.
        const int creditRequests = h.simulator().requestCount(sim::Endpoint::Credit);
        FastImportWindow* w = h.openImport();
        ASSERT_NE(w, nullptr) << c.service;
        EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Credit), creditRequests + 1) << "balance fetched again";
        EXPECT_EQ(h.statusPart(0), QStringLiteral("余额：") + QString::number(c.credit));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("快速导入"));
        EXPECT_EQ(w->size(), QSize(kFastImportWidth, kFastImportHeight));
        EXPECT_TRUE(w->isModal());
        auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("高级选择夹1"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("IMEI/SN"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("订单号"));
        EXPECT_EQ(label(*w, "标签1")->text(), QString::fromUtf8(c.notice)) << c.service;
        EXPECT_EQ(label(*w, "标签2")->text(), QStringLiteral("当前串号0个"));
        EXPECT_TRUE(checkBox(*w, "选择框1")->isChecked());
        EXPECT_EQ(checkBox(*w, "选择框1")->text(), QStringLiteral("筛选串号"));
        EXPECT_TRUE(checkBox(*w, "选择框2")->isChecked());
        EXPECT_EQ(checkBox(*w, "选择框2")->text(), QStringLiteral("过滤重复"));
        EXPECT_EQ(importButton(*w)->text(), QStringLiteral("导入"));
        EXPECT_FALSE(w->importButtonVisible());
        EXPECT_EQ(importButton(*w)->x(), w->width()) << "hidden by moving it out of the window";

        // Closing through the frame appends nothing.
        const int rows = h.rowCount();
        w->reject();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(h.rowCount(), rows);
    }
}

TEST(FastImportCounter, FollowsTheTextAndOffersTheButtonWhileTheBalanceCovers) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");                                   // 0.50 per query
    h.importText(QStringLiteral("F2LXK0ABHG71 F2LXK0ABHG72"));  // two records still to submit
    h.simulator().setCredit(kDemoUser, 2.5);                // pays for five: three more
    FastImportWindow* w = h.openImport();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pending(), 2);
    EXPECT_EQ(label(*w, "标签1")->text(), QStringLiteral("去除已导入未查询2个，当前可用余额可导入本服务串号3个"));

    struct Step {
        const char* text;
        const char* counter;
        bool shown;
    };
    // The steps run in this order on one open window, each replacing the whole text. A query costs
    // 0.50 and two records are pending: three serials need (3 + 2) × 0.5 = 2.5 and still fit, four
    // need 3.0 and take the button away. Case does not matter for repeats, and a wrong check digit
    // is reported but the number still counts.
    const Step steps[] = {
        {"F2LXK0ABHG7A\r\nF2LXK0ABHG7B,F2LXK0ABHG7C", "当前串号3个", true},  // (3 + 2) × 0.5 = balance exactly
        {"", "当前串号0个", true},                                             // n = 0 keeps the button
        {"F2LXK0ABHG7A F2LXK0ABHG7B F2LXK0ABHG7C F2LXK0ABHG7D", "当前串号4个", false},
        {"12345 abc F2LXK0-ABHG7A", "当前串号0个", false},                   // nothing serial-shaped: kept hidden
        {"f2lxk0abhg7a F2LXK0ABHG7A", "当前串号2个，重复1个", true},         // a repeat is counted, not dropped
        {"356796486317310", "当前串号1个，校验位错误1个", true},             // wrong check digit (…319 is right)
        {"356796486317319 ABCDEFGHIJ", "当前串号2个", true},
    };
    for (const Step& s : steps) {
        editBox(*w, "编辑框_快速导入")->setPlainText(QString::fromUtf8(s.text));
        // The label is read right after setPlainText with no event loop between, so the counter
        // has to be updated within the text change itself.
        EXPECT_EQ(label(*w, "标签2")->text(), QString::fromUtf8(s.counter)) << s.text;
        EXPECT_EQ(w->importButtonVisible(), s.shown) << s.text;
        EXPECT_EQ(importButton(*w)->x(), s.shown ? 0 : w->width()) << s.text;
    }

    // The check boxes do not change the count.
    checkBox(*w, "选择框1")->setChecked(false);
    // If the cleared box took part in counting, 12345 would count as well and the label would say
    // 2.
    editBox(*w, "编辑框_快速导入")->setPlainText(QStringLiteral("12345 ABCDEFGHIJ"));
    EXPECT_EQ(label(*w, "标签2")->text(), QStringLiteral("当前串号1个"));
    w->reject();
}

// The filter is fast: no warning when it is switched off or on again.
TEST(FastImportDuplicateBox, TogglingShowsNoWarning) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    FastImportWindow* w = h.openImport();
    ASSERT_NE(w, nullptr);
    QCheckBox* box = checkBox(*w, "选择框2");
    // Taken after the window has opened, so that only messages caused by the two clicks can make a
    // difference.
    const std::size_t shown = MessageBoxes::shown().size();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(MessageBoxes::shown().size(), shown);
    w->reject();
}

TEST(FastImportSerials, FiltersAppendIdsContinueAndTheWindowReports) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319 356796486317327 F2LXK0ABHG7K 000123456789 35679648631"), false);
    // The five records fill rows 1 to 5 below the header, so the import has to go on with row 6
    // and ID 6.
    ASSERT_EQ(h.rowCount(), 6);

    // The window deletes itself once closed; the guard turns null then instead of dangling.
    QPointer<FastImportWindow> w = h.openImport();
    ASSERT_NE(w, nullptr);
    w->setSliceSize(1);  // events get their turn after every token
    ASSERT_TRUE(checkBox(*w, "选择框2")->isChecked());
    // Of the nine tokens two are new records. F2LXK0ABHG7A comes four times in mixed case and is
    // kept once, and it does not collide with F2LXK0ABHG7K, which is already in the table.
    editBox(*w, "编辑框_快速导入")
        ->setPlainText(QStringLiteral("f2lxk0abhg7a IMEI F2LXK0ABHG7A f2lxk0abhg7a 6796486317319\r\n"
                                      "ABCDEFGHIJ 12345 SN F2LXK0ABHG7A"));
    ASSERT_TRUE(w->importButtonVisible());
    QTest::mouseClick(importButton(*w), Qt::LeftButton);
    // isNull has to be asked first: the window may be deleted during the wait, and isVisible would
    // then go through a null pointer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull() || !w->isVisible(); }, kWaitMs))
        << "the import closes the window";
    const struct {
        int row;
        const char* id;
        const char* identifier;
    } expected[] = {
        {6, "6", "F2LXK0ABHG7A"},  // stored upper-cased; the same in either case is a duplicate
        {7, "7", "ABCDEFGHIJ"},
    };
    ASSERT_EQ(h.rowCount(), 8) << "F2LXK0ABHG7A three times more, in either case: duplicates; IMEI, SN, 12345 "
                                  "and 6796486317319 are not serial-shaped";
    for (const auto& e : expected) {
        EXPECT_EQ(h.cell(e.row, 1), e.id);
        EXPECT_EQ(h.cell(e.row, 2), e.identifier);
        // A record imported by its serial has no order number yet, so column 3 starts empty.
        EXPECT_EQ(h.cell(e.row, 3), "");
        EXPECT_TRUE(checked(h, e.row));
    }
    // Five records from before and two new ones; rowCount is one more because it includes the
    // header.
    EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：7"));
    EXPECT_EQ(h.window().resultModel().rowCount(), 7) << "the grid shows the new records at once";
    // An import sets the columns from 2 on to 120; the check mark and ID columns are not part of
    // it.
    for (int column = 2; column < h.window().state().results.table().columnCount(); ++column) EXPECT_EQ(width(h, column), 120);
}

TEST(FastImportSerials, ALongImportLetsTheWindowsEventsRunBetweenSlices) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("10");  // free: any number of identifiers
    FastImportWindow* w = h.openImport();
    ASSERT_NE(w, nullptr);
    // 1000 identifiers in slices of 50 make 20 slices, the first inside the click and the rest
    // from the event loop.
    w->setSliceSize(50);
    QString text;
    // The number is padded to eight digits, so 7 gives SN00000007XY; each identifier is different
    // and the duplicate filter drops none.
    for (int i = 0; i < 1000; ++i) text += QStringLiteral("SN%1XY\n").arg(i, 8, 10, QLatin1Char('0'));
    editBox(*w, "编辑框_快速导入")->setPlainText(text);
    ASSERT_TRUE(w->importButtonVisible());

    // The click returns after the first slice; each further slice is a call of its own from the
    // event loop, so a timer fires between them. Meanwhile the window takes no input and cannot
    // be closed.
    int ticks = 0;
    // Copied from ticks at the moment imported is emitted, since the timer may go on ticking until
    // the wait returns. It stays -1 if the signal never comes, and the check below then fails.
    int ticksWhenDone = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QSignalSpy done(w, &FastImportWindow::imported);
    QObject::connect(w, &FastImportWindow::imported, [&](int appended) {
        ticksWhenDone = ticks;
        EXPECT_EQ(appended, 1000);
    });
    timer.start(0);
    QTest::mouseClick(importButton(*w), Qt::LeftButton);
    // The timer is due at once, so a single pass of the event loop inside the click would already
    // have raised the count.
    EXPECT_EQ(ticks, 0) << "no event is handled inside the click";
    ASSERT_TRUE(w->importing());
    EXPECT_FALSE(w->findChild<QTabWidget*>(QStringLiteral("高级选择夹1"))->isEnabled());
    w->reject();
    EXPECT_TRUE(w->isVisible()) << "the import finishes first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kWaitMs));
    timer.stop();
    EXPECT_GT(ticksWhenDone, 0);
    EXPECT_EQ(h.rowCount(), 1001);
    // Row 0 is the header, so row 1000 holds the last identifier, built from i = 999; the order of
    // the text is kept.
    EXPECT_EQ(h.cell(1000, 2), "SN00000999XY");
    EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：1000"));
}

TEST(FastImportOrders, OrderPageShowsTheButtonAndFillsTheOrderColumnWhateverTheBoxes) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319"));
    // The widths before the order import, to show at the end that columns 0 and 1 keep theirs
    // while column 2 is set to 120.
    const int idWidth = width(h, 1);
    const int checkWidth = width(h, 0);
    h.simulator().setCredit(kDemoUser, 0);  // no balance: the IMEI/SN page would never offer the button

    FastImportWindow* w = h.openImport();
    ASSERT_NE(w, nullptr);
    // One serial at 0.50 cannot be paid from a balance of 0, so the first page hides the button.
    // This text stays there while the order page is used.
    editBox(*w, "编辑框_快速导入")->setPlainText(QStringLiteral("356796486317327"));
    EXPECT_FALSE(w->importButtonVisible());
    auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("高级选择夹1"));
    tabs->setCurrentIndex(1);
    EXPECT_EQ(w->mode(), ImportMode::OrderNumbers);
    EXPECT_TRUE(w->importButtonVisible()) << "order numbers are polled, not paid for again";
    tabs->setCurrentIndex(0);
    // The first page's text has not changed, so switching back has to restore the button's state
    // without a new edit.
    EXPECT_FALSE(w->importButtonVisible()) << "back to the counter's state";
    tabs->setCurrentIndex(1);

    QTest::mouseClick(checkBox(*w, "选择框2"), Qt::LeftButton);  // no influence on this page
    // Commas and line breaks both separate order numbers. Letters are stored in upper case, short
    // numbers are accepted, and 356796486317319 is taken although a record already has it as its
    // identifier.
    editBox(*w, "编辑框_快速导入1")->setPlainText(QStringLiteral("a1b2c3, 9876543\r\n356796486317319"));
    QTest::mouseClick(importButton(*w), Qt::LeftButton);
    // Three order numbers are few enough that the click and one pass of the event loop finish the
    // import; a longer one would need a wait as in the test above.
    QApplication::processEvents();

    // Header, the earlier record and three orders. The serial left on the first page is not among
    // them: only the page in front is imported.
    ASSERT_EQ(h.rowCount(), 5);
    const char* orders[] = {"A1B2C3", "9876543", "356796486317319"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.cell(2 + i, 1), std::to_string(2 + i));
        // Orders fill column 3 and leave the identifier empty, the reverse of what the serial page
        // does.
        EXPECT_EQ(h.cell(2 + i, 2), "");
        EXPECT_EQ(h.cell(2 + i, 3), orders[i]);
        EXPECT_TRUE(checked(h, 2 + i));
    }
    EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：4"));
    EXPECT_EQ(width(h, 0), checkWidth);
    EXPECT_EQ(width(h, 1), idWidth);
    EXPECT_EQ(width(h, 2), 120);
}

}  // namespace
}  // namespace tarvo::test
