/*
 * Moves text between the program's UTF-8 strings and Qt's clipboard; both directions first check
 * that the application object is a GUI one, because QGuiApplication::clipboard() needs it, and
 * give false or an empty string otherwise.
 */
#include "platform/clipboard.h"

#include "platform/qt_text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarvo {

bool setClipboardText(std::string_view text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->setText(toQString(text));
    return true;
}

std::string clipboardText() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return {};
    return toUtf8(clipboard->text());
}

}  // namespace tarvo
