#pragma once
// Qt's own texts (the buttons and titles of standard dialogs: 保存, 取消, 是, 否 …) in Simplified
// Chinese. The translations come from Qt's translation folder (the distribution's Qt
// translations package on Linux) or from a "translations" folder beside the executable (where
// a Windows build ships them); the first folder holding qtbase_zh_CN.qm wins.
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tarvo {

// The folders searched, in order: beside the executable, then Qt's translations folder.
QStringList qtTranslationFolders();

// Loads qtbase_zh_CN into the application (once per application; the translator lives as long
// as it). Returns the file loaded, empty when none was found (the dialogs then stay English).
QString installQtTranslations(QCoreApplication& application);

}  // namespace tarvo
