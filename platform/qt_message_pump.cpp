#include "platform/qt_message_pump.h"

#include "engine/pumping_sleep.h"

#include <QCoreApplication>
#include <QThread>

namespace tarvo {

bool installQtMessagePump() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) return false;
    setMessagePump([] {
        // The engine only pumps on the installing thread; the check keeps it so if that changes.
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || QThread::currentThread() != app->thread()) return;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    return true;
}

void removeQtMessagePump() { setMessagePump({}); }

}  // namespace tarvo
