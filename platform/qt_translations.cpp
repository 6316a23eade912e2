/*
 * Tries the folders in order and installs the first Qt translation that loads, leaving the
 * translator as a named child of the application.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarvo {

QStringList qtTranslationFolders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString installQtTranslations(QCoreApplication& application) {
    // The object name marks an earlier success, so a repeated call returns the same path and
    // installs nothing twice.
    if (QTranslator* existing = application.findChild<QTranslator*>(QStringLiteral("tarvo-qt-translations"))) {
        return existing->filePath();
    }
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    for (const QString& folder : qtTranslationFolders()) {
        auto* translator = new QTranslator(&application);
        translator->setObjectName(QStringLiteral("tarvo-qt-translations"));
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            return translator->filePath();
        }
        // A failed translator must go, or its name would make a later call take it for an
        // installed one.
        delete translator;
    }
    return {};
}

}  // namespace tarvo
