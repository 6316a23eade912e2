/*
 * Runs the real main window against the program folder and turns what it finds into report lines
 * and an exit code. The folder is tested first, then the windows inside a scope of their own, then
 * the folders for templates and options. A failed check is counted but does not stop the run, so
 * the report covers the later checks too.
 */
#include "app/gui/smoke_test.h"

#include <QEventLoop>
#include <QTimer>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/gui/dialogs/login_window.h"
#include "app/gui/main/main_window.h"
#include "app/gui/program_settings.h"
#include "core/app_identity.h"
#include "core/ini_file.h"
#include "core/path_text.h"
#include "platform/program_folder.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

constexpr int kSettleMs = 300;

// Spins a local event loop for kSettleMs, so that show events and timers already due are handled
// before the checks look at the windows.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool isFolder(const std::filesystem::path& folder) {
    // The error_code overload does not throw on a file system error; such a folder simply counts
    // as absent.
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// The folder exists or can be made, and a file can be created in it.
bool usableFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // The result is ignored because it is also false for a folder that already exists; the write
    // test below decides.
    std::filesystem::create_directories(folder, error);
    return isWritableFolder(folder);
}

}  // namespace

int runSmokeTest(std::ostream& out) {
    const ProgramFiles files = programFiles();
    const std::filesystem::path& folder = files.root();
    out << "program folder: " << pathToUtf8(folder) << "\n";
    int failures = 0;
    const auto check = [&](bool ok, const std::string& what) {
        out << (ok ? "ok   " : "FAIL ") << what << "\n";
        if (!ok) ++failures;
    };
    check(isWritableFolder(folder), "the program folder is writable");

    {
        MainWindow window(files);
        window.runStartSequence();
        window.show();  // normally after the login; shown here so that its size is stored
        settle();
        check(window.isVisible() && window.windowTitle() == toQString(mainWindowCaption()),
              "the main window opens with its caption");
        check(window.loginWindow() != nullptr && window.loginWindow()->isVisible(), "the login window opens");
        check(isFolder(files.historyFolder()), "历史记录/ is there: " + pathToUtf8(files.historyFolder()));
        // Opened after settle(), since the size is stored as a consequence of showing the window.
        const IniFile dataIni(files.dataIni());
        check(!dataIni.read(kConfigSection, kWidthKey).empty(), "data.ini keeps the window size: " + pathToUtf8(files.dataIni()));
        // The null test is repeated because a failed check above does not leave the function.
        if (window.loginWindow() != nullptr) window.loginWindow()->hide();
        window.hide();
    }
    check(usableFolder(files.templateFolder()), "template/ can be kept: " + pathToUtf8(files.templateFolder()));
    check(usableFolder(files.optionsIni().parent_path()), "file/ (Options.ini) can be kept: " + pathToUtf8(files.optionsIni().parent_path()));
    out << (failures == 0 ? "smoke test passed\n" : "smoke test FAILED\n");
    return failures == 0 ? 0 : 1;
}

}  // namespace tarvo
