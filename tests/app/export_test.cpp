// The main window's "导出" menu against the simulator: the one-click and custom exports with
// their default names and save dialog, the column chooser and its stored choice, the timing and
// failure messages, and a long export that runs off the window thread and can be cancelled.
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalSpy>

#include <mutex>

#include "app/gui/dialogs/export_chooser_window.h"
#include "app/gui/main/export_controller.h"
#include "core/program_files.h"
#include "core/table_layout.h"
#include "gui_harness.h"
#include "gui_test_main.h"
#include "platform/save_file_dialog.h"
#include "support/xlsx_reader.h"

namespace tarvo::test {
namespace {

// Answers the save dialog with a fixed name and remembers what it was asked.
class DialogScript {
public:
    // The script is static to SaveFileDialog and its lambda holds this object's address, so the
    // object has to stay in place until the last dialog of the test was asked. std::nullopt as the
    // answer plays the user who cancels.
    explicit DialogScript(std::optional<QString> answer) {
        SaveFileDialog::setScript([this, answer](const SaveFileRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    // Without this reset a later test would call a lambda that points at a destroyed object.
    ~DialogScript() { SaveFileDialog::setScript({}); }
    std::vector<SaveFileRequest> requests;
};

// gtest builds a new fixture for each test, so each one gets its own harness, logged in before its
// body runs.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.startAndLogIn();
        // An ASSERT inside a called function leaves only that function. This check carries such a
        // failure into SetUp, and gtest then skips the test body.
        ASSERT_FALSE(HasFatalFailure());
    }

    ExportController& exporter() { return h.window().exporter(); }

    // Selects the service and fills rows directly: IMEI, "12"-like IDs, a formula-like text, colours.
    void fill(const std::string& serviceId, int rows) {
        h.selectService(serviceId);
        // Wait until the window's state carries the new service before rows are added. The lock is
        // taken only afterwards: held during the wait, it could block a handler that needs the
        // table.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.window().state().choice.selected.id == serviceId; }, kWaitMs));
        std::lock_guard guard(h.window().state().results.lock());
        ResultTable& table = h.window().state().results.table();
        for (int i = 0; i < rows; ++i) {
            const int r = appendRecord(table, std::to_string(356796486300000LL + i));
            table.setCellText(r, col::kStatus, "完成");
            table.setTextColour(r, col::kStatus, kGreen);
            // Only the first record gets a text that looks like a formula; the export has to write
            // it as plain text.
            table.setCellText(r, col::kFirstResult, i == 0 ? "=1+1" : "iPhone 12");
        }
    }

    QAction* menuItem(const char* text) {
        for (QAction* action : exporter().menu()->actions()) {
            if (action->text() == QString::fromUtf8(text)) return action;
        }
        // Null when no entry has exactly this text; the two texts the tests pass are the ones
        // ButtonShownWithItsMenu checks.
        return nullptr;
    }

    // QSignalSpy::wait answers only to a new emission. An export that ended before this call would
    // run into the timeout, so the count is looked at first.
    bool waitForEnd(QSignalSpy& spy) { return spy.count() > 0 || spy.wait(kWaitMs); }

    std::vector<QString> shownTexts() {
        std::vector<QString> texts;
        for (const auto& box : MessageBoxes::shown()) texts.push_back(box.text);
        return texts;
    }

    GuiHarness h;
};

TEST_F(ExportTest, ButtonShownWithItsMenu) {
    EXPECT_FALSE(h.button("超级按钮2")->isHidden());
    ASSERT_EQ(exporter().menu()->actions().size(), 2);
    EXPECT_EQ(exporter().menu()->title(), "导出");
    EXPECT_EQ(exporter().menu()->actions()[0]->text(), "一 键 导 出");
    EXPECT_EQ(exporter().menu()->actions()[1]->text(), "自定义导出");
    QTest::mouseClick(h.button("超级按钮2"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return exporter().menu()->isVisible(); }, kWaitMs));
    exporter().menu()->close();
}

TEST_F(ExportTest, OneClickExportWritesTheTextColumnsAndTellsTheTime) {
    fill("9", 3);
    DialogScript dialog(QStringLiteral("一键"));
    QSignalSpy ended(&exporter(), &ExportController::exportEnded);
    menuItem("一 键 导 出")->trigger();
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(ended.front().front().value<ExportOutcome::Status>(), ExportOutcome::Status::Saved);

    ASSERT_EQ(dialog.requests.size(), 1u);
    const SaveFileRequest& request = dialog.requests.front();
    EXPECT_EQ(request.folder, pathToQString(h.folder()));
    // The hour, minute and second parts are nested and optional: the name may end after the day,
    // the hour, the minute or the second, but a minute never comes without its hour.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^iPhone Basic Info\\d{4}年\\d{1,2}月\\d{1,2}日(\\d{1,2}时(\\d{1,2}分(\\d{1,2}秒)?)?)?$"))
                    .match(request.fileName)
                    .hasMatch())
        << request.fileName.toStdString();
    EXPECT_EQ(request.filterDescription, "Excel 工作簿(*.xlsx)");

    const XlsxBook book = readXlsx(h.folder() / pathFromUtf8("一键.xlsx"));  // ".xlsx" added
    ASSERT_TRUE(book.opened) << book.error;
    EXPECT_EQ(book.sheetNames, std::vector<std::string>{"Sheet1"});
    // Three records and the header row.
    ASSERT_EQ(book.rowCount(), 4);
    EXPECT_EQ(book.columnCount(), 10);  // every column but the check marks
    // With the check marks left out, sheet column n holds table column n + 1: 0 is the ID, 1 the
    // identifier, 3 the status and 4 the first result.
    EXPECT_EQ(book.text(0, 0), "ID");
    EXPECT_EQ(book.text(1, 1), "356796486300000");
    EXPECT_EQ(book.text(1, 4), "=1+1");
    // As a formula the cell would show 2 in a spreadsheet instead of the text the service
    // returned.
    EXPECT_FALSE(book.cell(1, 4)->formula);
    // The green that fill gave the status cells comes back as ARGB, with FF for full opacity in
    // front.
    EXPECT_EQ(book.styles.at(book.cell(2, 3)->style).fontColour, "FF008000");

    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    // The fraction is optional because secondsText drops it for whole seconds: 2000 ms reads "2",
    // 16 ms reads "0.016".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^导出数据耗时\\d+(\\.\\d+)?$")).match(MessageBoxes::shown().back().text).hasMatch())
        << MessageBoxes::shown().back().text.toStdString();
}

TEST_F(ExportTest, CancelledDialogWritesNothingAndSaysNothing) {
    fill("9", 2);
    DialogScript dialog(std::nullopt);
    menuItem("一 键 导 出")->trigger();
    // One pass of the event loop lets anything the click may have queued show up before the checks
    // for silence.
    QApplication::processEvents();
    EXPECT_EQ(dialog.requests.size(), 1u);
    EXPECT_FALSE(exporter().busy());
    EXPECT_TRUE(MessageBoxes::shown().empty());
}

TEST_F(ExportTest, FailedSaveNamesTheFileAndShowsNoTiming) {
    fill("9", 2);
    // The answer is relative and names a folder that does not exist. The message has to show the
    // full path below the program folder, and the failed export must not create the folder.
    DialogScript dialog(QStringLiteral("没有的文件夹/out.xlsx"));
    QSignalSpy ended(&exporter(), &ExportController::exportEnded);
    menuItem("一 键 导 出")->trigger();
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(ended.front().front().value<ExportOutcome::Status>(), ExportOutcome::Status::Failed);
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    const auto& box = MessageBoxes::shown().front();
    EXPECT_EQ(box.title, "导出失败");
    EXPECT_TRUE(box.text.contains(pathToQString(h.folder() / pathFromUtf8("没有的文件夹") / "out.xlsx"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("原因：")));
    EXPECT_FALSE(box.text.contains(QStringLiteral("导出数据耗时")));
    EXPECT_FALSE(std::filesystem::exists(h.folder() / pathFromUtf8("没有的文件夹")));
}

TEST_F(ExportTest, ChooserResetsAnUnfittingChoiceAndExportsTheTickedColumns) {
    fill("88", 25);  // MDM Status: 8 columns
    // The choice is stored under the service's name as the numbers of the unticked columns,
    // counted from 0. It is written before the menu is used because the chooser applies it on
    // opening; 9 lies outside 0 to 7.
    IniFile(h.files().optionsIni()).write("列表勾选", "MDM Status", "2,9");
    menuItem("自定义导出")->trigger();
    ExportChooserWindow* chooser = exporter().chooserWindow();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "选择保存的内容");
    EXPECT_FALSE(chooser->isModal());
    auto* list = chooser->findChild<QListWidget*>(QStringLiteral("超级列表框_保存"));
    ASSERT_EQ(list->count(), 8);
    EXPECT_EQ(list->item(0)->text(), "请勿勾选");
    EXPECT_EQ(list->item(2)->text(), "-IMEI/SN-");
    // "2,9" does not fit eight columns: every column ticked again, with the notice and its "X".
    EXPECT_TRUE(chooser->resetNoticeShown());
    EXPECT_EQ(chooser->findChild<QLabel*>(QStringLiteral("标签2"))->text(), "此服务结果列数发生变化已重置");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list->item(i)->checkState(), Qt::Checked) << i;
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("按钮9")), Qt::LeftButton);
    EXPECT_FALSE(chooser->resetNoticeShown());

    // Untick all, then tick 1 and 4 in the list; "反向选择" twice changes nothing.
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("按钮2")), Qt::LeftButton);
    list->item(1)->setCheckState(Qt::Checked);
    list->item(4)->setCheckState(Qt::Checked);
    // The first click turns the selection round, so item 0, unticked until now, becomes ticked;
    // the second click brings back 1 and 4 alone.
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("按钮3")), Qt::LeftButton);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("按钮3")), Qt::LeftButton);
    // Of the columns 0 to 7 only 1 and 4 are ticked, which leaves these six as the stored text.
    EXPECT_EQ(chooser->chooser().uncheckedText(), "0,2,3,5,6,7");

    DialogScript dialog(QStringLiteral("custom.xlsx"));
    QSignalSpy ended(&exporter(), &ExportController::exportEnded);
    // The chooser is destroyed after the export, so the plain pointer must not be used from there
    // on until it is set again below; the QPointer turns null and shows that the window is gone.
    QPointer<ExportChooserWindow> watched(chooser);
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("按钮4")), Qt::LeftButton);
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, kWaitMs));  // closed and gone

    ASSERT_EQ(dialog.requests.size(), 1u);
    // The custom name carries the number of records, 25 here, and a date of eight digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^MDM Status 25pcs \\d{8}$")).match(dialog.requests.front().fileName).hasMatch())
        << dialog.requests.front().fileName.toStdString();
    EXPECT_EQ(IniFile(h.files().optionsIni()).read("列表勾选", "MDM Status"), "0,2,3,5,6,7");
    const XlsxBook book = readXlsx(h.folder() / "custom.xlsx");
    // List items and table columns share their numbers: item 1 is the ID and item 4 the status.
    // The 26 rows are 25 records and the header.
    ASSERT_EQ(book.columnCount(), 2);
    ASSERT_EQ(book.rowCount(), 26);
    EXPECT_EQ(book.text(0, 0), "ID");
    EXPECT_EQ(book.text(0, 1), "状态");
    EXPECT_EQ(book.text(25, 1), "完成");

    // Next time the stored choice fits and is applied without a notice.
    menuItem("自定义导出")->trigger();
    chooser = exporter().chooserWindow();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->resetNoticeShown());
    EXPECT_EQ(chooser->chooser().uncheckedText(), "0,2,3,5,6,7");
    chooser->close();
}

TEST_F(ExportTest, LongExportRunsOffTheWindowThreadAndCanBeCancelled) {
    // Enough rows that the export is still under way when the second one is tried and the cancel
    // button is clicked.
    fill("9", 60000);
    DialogScript dialog(QStringLiteral("long.xlsx"));
    QSignalSpy ended(&exporter(), &ExportController::exportEnded);
    ASSERT_TRUE(exporter().runExport(ExportColumnFilter::textColumns(), "long", &h.window()));
    EXPECT_TRUE(exporter().busy());
    ASSERT_NE(exporter().progressDialog(), nullptr);
    // The window thread is free: a second export is refused with a message, and timers run.
    EXPECT_FALSE(exporter().runExport(ExportColumnFilter::textColumns(), "again", &h.window()));
    // Found by type alone, as the cancel button is the only button of a QProgressDialog.
    QPushButton* cancel = exporter().progressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
    cancel->click();
    // The click only asks for the end. The outcome comes with exportEnded, and busy is checked
    // after it.
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(ended.front().front().value<ExportOutcome::Status>(), ExportOutcome::Status::Cancelled);
    EXPECT_FALSE(exporter().busy());
    // Nothing of the cancelled workbook is left: only folders, settings and the results archive.
    const std::string archiveName = ProgramFiles(h.folder()).resultArchive().filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(h.folder())) {
        // rfind with position 0 tests for a prefix, so files named like the archive plus a suffix
        // are skipped as well.
        if (entry.path().filename().string().rfind(archiveName, 0) == 0) continue;
        // A folder has to be without an extension and a file has to end in .ini, so a leftover
        // workbook or temporary file of another type fails here.
        EXPECT_EQ(entry.path().extension(), entry.is_directory() ? "" : ".ini") << entry.path();
    }
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);  // only the refusal of the second export
}

TEST(ExportSeconds, ShortestDecimalForm) {
    // The argument is in milliseconds. Trailing zeros go, but no digit is rounded away: 1234567
    // gives 1234.567.
    EXPECT_EQ(ExportController::secondsText(16), "0.016");
    EXPECT_EQ(ExportController::secondsText(2000), "2");
    EXPECT_EQ(ExportController::secondsText(1234567), "1234.567");
}

}  // namespace
}  // namespace tarvo::test
