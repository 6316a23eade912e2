// Screenshots of the real windows on an X server (Xvfb): the login window, the main window
// after a batch and the print editor with a filled label, checked for content and kept as PNG
// files (TARVO_SCREENSHOT_DIR, by default "screenshots" under the working folder, which is the
// build's tests folder under ctest).
//
// The test runs itself again under xvfb-run on the xcb platform; without xvfb-run it is skipped.
#include <QGuiApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>

#include <map>

#include "app/gui/dialogs/fast_import_window.h"
#include "app/gui/main/archive_search.h"
#include "app/gui/main/checked_before_marks.h"
#include "app/gui/main/service_selection.h"
#include "app/gui/print_editor/label_refusal_dialog.h"
#include "app/gui/print_editor/print_editor_window.h"
#include "archive/result_archive.h"
#include "labels/label_template.h"
#include "gui_harness.h"
#include "gui_test_main.h"
#include "label_print_fixture.h"

namespace tarvo::test {
namespace {

constexpr const char* kInnerRun = "TARVO_SCREENSHOT_INNER";

std::filesystem::path screenshotFolder() {
    const QString configured = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
    if (!configured.isEmpty()) return qStringToPath(configured);
    return std::filesystem::current_path() / "screenshots";
}

// Not blank: a real picture has many colours and no single colour covers nearly all of it.
::testing::AssertionResult looksDrawn(const QImage& image) {
    if (image.isNull() || image.width() < 100 || image.height() < 100) {
        return ::testing::AssertionFailure() << "no picture or too small";
    }
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    }
    int largest = 0;
    for (const auto& [colour, count] : counts) largest = std::max(largest, count);
    const double share = static_cast<double>(largest) / (image.width() * image.height());
    if (counts.size() < 16 || share > 0.95) {
        return ::testing::AssertionFailure() << counts.size() << " colours, the commonest covers " << share;
    }
    return ::testing::AssertionSuccess();
}

QImage grab(QWidget& window) {
    QScreen* screen = window.screen();
    return screen->grabWindow(window.winId()).toImage();
}

void takeScreenshotsOnX() {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const std::filesystem::path folder = screenshotFolder();
    std::filesystem::create_directories(folder);

    GuiHarness h;
    ASSERT_TRUE(h.simulatorRunning());
    h.start();
    LoginWindow* login = h.login();
    ASSERT_NE(login, nullptr);
    login->findChild<QLineEdit*>(QStringLiteral("编辑框_用户名"))->setText(QString::fromUtf8(kDemoUser));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login));
    QTest::qWait(300);
    const QImage loginShot = grab(*login);
    EXPECT_TRUE(loginShot.save(pathToQString(folder / "login.png")));
    EXPECT_TRUE(looksDrawn(loginShot)) << "login window";

    h.typeLogin(QString::fromUtf8(kDemoUser), QString::fromUtf8(kDemoKey));
    ASSERT_TRUE(h.window().serviceListLoaded());
    h.window().batch().setPauseMs(50);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319\n356796486317327\n356796486317335\nF2LXK0ABHG7K\n000123456789"));
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    ASSERT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n")), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window()));
    h.window().resultModel().refreshNow();
    QTest::qWait(300);
    const QImage mainShot = grab(h.window());
    EXPECT_TRUE(mainShot.save(pathToQString(folder / "main-after-batch.png")));
    EXPECT_TRUE(looksDrawn(mainShot)) << "main window";

    // The print editor with the first row's label, from the built-in template.
    PrintEditorWindow* editor = h.window().printEditor();
    ASSERT_NE(editor, nullptr);
    MessageBoxes::setNextInput(QStringLiteral("标签"));
    editor->createTemplatePressed();
    editor->buildRowLabelData(1);
    const LabelRect qr = editor->layout().qrRect;  // the default template puts it beside the label
    drag(editor->controls().surface, QPoint(qr.left + 5, qr.top + 5), QPoint(qr.left + 5 - 320, qr.top + 5));
    ASSERT_EQ(editor->layout().qrRect.left, qr.left - 320);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->selectElement(1);
    QTest::qWait(300);
    const QImage editorShot = grab(*editor);
    EXPECT_TRUE(editorShot.save(pathToQString(folder / "print-editor.png")));
    EXPECT_TRUE(looksDrawn(editorShot)) << "print editor";

    // The ready example template at 50 x 30 mm and at 100 x 150 mm (surface and preview fitted),
    // then the 50 x 30 label turned (横向), each with the first row's values.
    const PrintEditorControls& c = editor->controls();
    c.templates->setCurrentText(QString::fromUtf8(kExampleTemplateName.data()));
    Q_EMIT c.templates->textActivated(c.templates->currentText());
    editor->buildRowLabelData(1);
    const auto shoot = [&](const char* name) {
        QTest::qWait(300);
        const QImage shot = grab(*editor);
        EXPECT_TRUE(shot.save(pathToQString(folder / name)));
        EXPECT_TRUE(looksDrawn(shot)) << name;
    };
    shoot("print-editor-50x30.png");
    c.labelWidth->setText(QStringLiteral("100"));
    c.labelHeight->setText(QStringLiteral("150"));
    c.designFit->click();
    c.zoomFit->click();
    shoot("print-editor-100x150.png");
    c.labelWidth->setText(QStringLiteral("50"));
    c.labelHeight->setText(QStringLiteral("30"));
    c.designActual->click();
    c.landscape->setChecked(true);
    c.zoomFit->click();
    shoot("print-editor-landscape.png");
    c.portrait->setChecked(true);

    // The list of labels that will not print, with the choice to print the others.
    LabelRefusalDialog refusal({{2, {"条形码内容为空（条形码内容的字段在这一行没有值）"}},
                                {4, {"条形码内容“序列号甲”含有中文或其他非英文字符，Code 128 条形码不能编码"}},
                                {5, {"二维码放不进二维码框：框至少要 16.3 毫米见方（203 dpi，每个模块至少 2 个点）"}}},
                               7, editor);
    refusal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&refusal));
    QTest::qWait(300);
    const QImage refusalShot = grab(refusal);
    EXPECT_TRUE(refusalShot.save(pathToQString(folder / "print-refusal-list.png")));
    EXPECT_TRUE(looksDrawn(refusalShot)) << "refusal list";
    refusal.hide();
    editor->hide();

    // After 清空 the same identifiers come back marked as checked before (orange ID, tooltip),
    // and the search box lists their archived results.
    ASSERT_TRUE(h.window().archive().flush());
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    h.window().selection().clearPressed();
    MessageBoxes::setNextInput(std::nullopt);
    h.importText(QStringLiteral("356796486317319\n356796486317327\n356796486399990\nF2LXK0ABHG7K"));
    ASSERT_EQ(h.window().checkedBefore().markedCount(), 3);
    auto* search = h.window().findChild<QLineEdit*>(QStringLiteral("搜索框_以前的结果"));
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("356796486317319 356796486317327 F2LXK0ABHG7K 356796486317335"));
    h.window().resultModel().refreshNow();
    QTest::qWait(300);
    const QImage marksShot = grab(h.window());
    EXPECT_TRUE(marksShot.save(pathToQString(folder / "checked-before-marks.png")));
    EXPECT_TRUE(looksDrawn(marksShot)) << "marks";
    h.window().archiveSearch().search();
    QWidget* earlier = h.window().findChild<QWidget*>(QStringLiteral("以前的结果"));
    ASSERT_NE(earlier, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(earlier));
    QTest::qWait(300);
    const QImage searchShot = grab(*earlier);
    EXPECT_TRUE(searchShot.save(pathToQString(folder / "earlier-results.png")));
    EXPECT_TRUE(looksDrawn(searchShot)) << "earlier results";
    earlier->hide();

    // The import window with a paste that repeats identifiers: 过滤重复 is on as it opens.
    FastImportWindow* import = h.openImport();
    ASSERT_NE(import, nullptr);
    import->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_快速导入"))
        ->setPlainText(QStringLiteral("356796486317319\n356796486317319\nf2lxk0abhg7k\nF2LXK0ABHG7K\n356796486317343"));
    QTest::qWait(300);
    const QImage importShot = grab(*import);
    EXPECT_TRUE(importShot.save(pathToQString(folder / "import-duplicates.png")));
    EXPECT_TRUE(looksDrawn(importShot)) << "import window";
    import->close();
}

TEST(Screenshots, LoginMainAndPrintEditorWindowsAreDrawn) {
    if (qEnvironmentVariable(kInnerRun) == QStringLiteral("1")) {
        takeScreenshotsOnX();
        return;
    }
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";

    const std::filesystem::path folder = screenshotFolder();
    std::filesystem::create_directories(folder);
    const char* const names[] = {"login.png",
                                 "main-after-batch.png",
                                 "print-editor.png",
                                 "print-editor-50x30.png",
                                 "print-editor-100x150.png",
                                 "print-editor-landscape.png",
                                 "print-refusal-list.png",
                                 "checked-before-marks.png",
                                 "earlier-results.png"};
    for (const char* name : names) std::filesystem::remove(folder / name);

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromUtf8(kInnerRun), QStringLiteral("1"));
    environment.insert(QStringLiteral("TARVO_SCREENSHOT_DIR"), pathToQString(folder));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                        QCoreApplication::applicationFilePath(),
                        QStringLiteral("--gtest_filter=Screenshots.LoginMainAndPrintEditorWindowsAreDrawn")});
    ASSERT_TRUE(run.waitForStarted(10000));
    const bool ended = run.waitForFinished(240000);
    if (!ended) run.kill();
    const QByteArray output = run.readAll();
    ASSERT_TRUE(ended) << "the run under Xvfb did not end\n" << output.toStdString();
    ASSERT_EQ(run.exitCode(), 0) << output.toStdString();

    // The pictures are read back here, independently of the run that took them.
    for (const char* name : names) {
        const QImage image(pathToQString(folder / name));
        EXPECT_TRUE(looksDrawn(image)) << name;
    }
    const QImage login(pathToQString(folder / "login.png"));
    EXPECT_EQ(login.size(), QSize(715, 374));
}

}  // namespace
}  // namespace tarvo::test
