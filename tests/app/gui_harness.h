#pragma once
// Drives the real main window against an in-process simulator, in a temporary program folder.
// Message boxes are scripted: they are recorded and answered without being shown.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/gui/dialogs/fast_import_window.h"
#include "app/gui/dialogs/login_window.h"
#include "app/gui/main/backup_clock.h"
#include "app/gui/main/batch_controller.h"
#include "app/gui/main/main_window.h"
#include "app/gui/main/service_grid.h"
#include "app/gui/main/service_selection.h"
#include "app/gui/main/status_bar.h"
#include "app/gui/program_settings.h"
#include "core/ini_file.h"
#include "core/path_text.h"
#include "core/program_files.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/result_table_model.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"

namespace tarvo::test {

inline constexpr const char* kDemoUser = "demo";
inline constexpr const char* kDemoKey = "demo-key-0000";
inline constexpr int kWaitMs = 20000;

// The demo configuration with one pending answer per record, so batches end quickly.
inline sim::SimConfig quickConfig() {
    sim::SimConfig config = sim::SimConfig::builtInDefault();
    config.pendingPolls = 1;
    return config;
}

class GuiHarness {
public:
    explicit GuiHarness(sim::SimConfig config = quickConfig()) : sim_(std::move(config)) {
        MessageBoxes::clear();
        MessageBoxes::setScripted(true);
        started_ = sim_.start();
        if (started_) dataIni().write(kConfigSection, kBaseUrlKey, sim_.baseUrl());
    }
    ~GuiHarness() {
        window_.reset();
        MessageBoxes::clear();
    }
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    bool simulatorRunning() const { return started_; }
    sim::Simulator& simulator() { return sim_; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    ProgramFiles files() const { return ProgramFiles(dir_.path()); }
    IniFile dataIni() const { return IniFile(files().dataIni()); }

    MainWindow& window() {
        if (!window_) window_ = std::make_unique<MainWindow>(files());
        return *window_;
    }
    // Ends the window (as a new start of the program would find the folder afterwards).
    void closeWindow() { window_.reset(); }

    // The start sequence; returns once the login window has asked the credential store for the key.
    MainWindow& start() {
        window().runStartSequence();
        EXPECT_TRUE(QTest::qWaitFor([&] { return login() == nullptr || login()->keyLoaded(); }, kWaitMs));
        return *window_;
    }

    template <typename T>
    T* child(const char* name) {
        return window().findChild<T*>(QString::fromUtf8(name));
    }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }

    LoginWindow* login() { return window().loginWindow(); }

    // Types into the login window and presses 登录按钮; waits for the service's answer.
    void typeLogin(const QString& user, const QString& key) {
        LoginWindow* dialog = login();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_用户名"))->setText(user);
        dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_key"))->setText(key);
        const std::size_t before = MessageBoxes::shown().size();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("登录按钮")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window().serviceListLoaded() || MessageBoxes::shown().size() > before; }, kWaitMs));
    }

    // Start sequence and a login with the demo account; the service list is loaded afterwards.
    void startAndLogIn() {
        ASSERT_TRUE(started_) << "simulator did not start";
        start();
        typeLogin(QString::fromUtf8(kDemoUser), QString::fromUtf8(kDemoKey));
        ASSERT_TRUE(window().serviceListLoaded());
        window().batch().setPauseMs(50);
    }

    int serviceRow(const std::string& id) {
        QTableWidget* grid = window().controls().serviceGrid;
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (serviceIdAt(*grid, row) == toQString(id)) return row;
        }
        return -1;
    }

    // Moves the service list's cursor to the service, as a click on its row does.
    void selectService(const std::string& id) {
        const int row = serviceRow(id);
        ASSERT_GE(row, 0) << id;
        window().controls().serviceGrid->setCurrentCell(row, service_grid::kName);
    }

    // "导入" on the main window; returns the import window once the balance has arrived and it is open.
    FastImportWindow* openImport() {
        QTest::mouseClick(button("超级按钮1"), Qt::LeftButton);
        FastImportWindow* opened = nullptr;
        const bool open = QTest::qWaitFor([&] {
            for (FastImportWindow* w : window().findChildren<FastImportWindow*>()) {
                if (w->isVisible()) opened = w;
            }
            return opened != nullptr;
        }, kWaitMs);
        return open ? opened : nullptr;
    }

    // "导入", paste, import: every token of the text becomes a record (筛选串号 unchecked), once
    // (过滤重复 as the window opens, unless skipDuplicates is false).
    void importText(const QString& text, bool skipDuplicates = true) {
        FastImportWindow* dialog = openImport();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>(QStringLiteral("选择框1"))->setChecked(false);
        dialog->findChild<QCheckBox*>(QStringLiteral("选择框2"))->setChecked(skipDuplicates);
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_快速导入"))->setPlainText(text);
        const QPointer<FastImportWindow> importing(dialog);  // deletes itself once closed
        dialog->importPressed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return importing.isNull() || !importing->importing(); }, kWaitMs));
        QApplication::processEvents();
    }

    void pressStartStop() { QTest::mouseClick(button("超级按钮9"), Qt::LeftButton); }

    bool waitUntilIdle(int ms = kWaitMs) {
        return QTest::qWaitFor([&] { return window().batch().phase() == BatchController::Phase::Idle; }, ms);
    }

    std::string cell(int row, int column) {
        std::lock_guard guard(window().state().results.lock());
        return window().state().results.table().cellText(row, column);
    }
    int rowCount() {
        std::lock_guard guard(window().state().results.lock());
        return window().state().results.table().rowCount();
    }
    std::vector<std::string> header() {
        std::lock_guard guard(window().state().results.lock());
        std::vector<std::string> titles;
        for (int c = 0; c < window().state().results.table().columnCount(); ++c) titles.push_back(window().state().results.table().cellText(0, c));
        return titles;
    }

    QString statusPart(int part) { return window().status().partText(part); }

    // Boxes whose text starts with `start` (the end of a batch adds its spending after "查询完成").
    static int shownStartingWith(const QString& start) {
        int count = 0;
        for (const auto& box : MessageBoxes::shown()) {
            if (box.text.startsWith(start)) ++count;
        }
        return count;
    }

    // How many recorded boxes had this text (and this title, when one is given).
    static int shownCount(const QString& text, const QString& title = QString()) {
        int count = 0;
        for (const auto& box : MessageBoxes::shown()) {
            if (box.text == text && (title.isNull() || box.title == title)) ++count;
        }
        return count;
    }

private:
    TempDir dir_;
    sim::Simulator sim_;
    bool started_ = false;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace tarvo::test
