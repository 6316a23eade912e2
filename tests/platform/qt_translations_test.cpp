// Qt's standard dialogs speak Chinese: qtbase_zh_CN is found (the distribution's Qt translations
// package, or a "translations" folder beside the program) and installed once.
#include "platform/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

#include "qt_test_main.h"

namespace tarvo {
namespace {

TEST(QtTranslations, StandardButtonsSpeakChinese) {
    const QString file = installQtTranslations(*QCoreApplication::instance());
    ASSERT_FALSE(file.isEmpty()) << "qtbase_zh_CN.qm not found in " << qtTranslationFolders().join(", ").toStdString();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("qtbase_zh_CN")));
    EXPECT_EQ(installQtTranslations(*QCoreApplication::instance()), file);  // once

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Yes)->text().startsWith(QStringLiteral("是")));
}

}  // namespace
}  // namespace tarvo
