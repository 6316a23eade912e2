// tarvo: the desktop program.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/gui/main/batch_controller.h"
#include "app/gui/main/main_window.h"
#include "app/gui/smoke_test.h"
#include "core/app_identity.h"
#include "labelrender/fonts.h"
#include "platform/program_folder.h"
#include "platform/qt_translations.h"

namespace {

bool hasArgument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (hasArgument(argc, argv, "--version")) {
        std::cout << "tarvo " << tarvo::kVersionText << "\n";
        return 0;
    }
    // --smoke-test: a self-check without a screen (see smoke_test.h).
    const bool smokeTest = hasArgument(argc, argv, "--smoke-test");
    if (smokeTest) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvo"));
    // The program ends only through the close question or the login window's close button.
    QApplication::setQuitOnLastWindowClosed(false);
    tarvo::installCjkFontSubstitutes();
    tarvo::installQtTranslations(application);
    if (smokeTest) return tarvo::runSmokeTest(std::cout);

    tarvo::MainWindow window(tarvo::programFiles());
    QObject::connect(&window, &tarvo::MainWindow::endRequested, &window, [&window](int exitCode) {
        if (window.batch().threadsRunning()) {
            // Closed a second time while the batch stops: the history has just been saved and
            // the archive committed; the requests still on their way are not waited for.
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
        QCoreApplication::exit(exitCode);
    });
    window.runStartSequence();
    return QApplication::exec();
}
