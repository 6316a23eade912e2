// tarvo: the desktop program.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/gui/batch_controller.h"
#include "app/gui/main_window.h"
#include "platform/fonts.h"
#include "platform/program_folder.h"
#include "platform/qt_message_pump.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvo"));
    // The program ends only through the close question or the login window's close button.
    QApplication::setQuitOnLastWindowClosed(false);
    tarvo::installCjkFontSubstitutes();
    tarvo::installQtMessagePump();

    tarvo::MainWindow window(tarvo::programFolder());
    QObject::connect(&window, &tarvo::MainWindow::endRequested, &window, [&window](int exitCode) {
        if (window.batch().batchRunning()) {
            // A running batch is cut off where it stands; its table has just been saved.
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
        QCoreApplication::exit(exitCode);
    });
    window.runStartSequence();
    return QApplication::exec();
}
