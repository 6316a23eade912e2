#include "labelrender/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tarvo {

namespace {
// Families known to cover GB 2312 well, in order of preference; any other family that Qt reports
// for Simplified Chinese follows them.
const char* const kPreferred[] = {
    "Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC",
    "Noto Sans SC", "WenQuanYi Zen Hei", "Droid Sans Fallback", "AR PL UMing CN",
};
}  // namespace

QStringList cjkFontFamilies() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QStringList ordered;
    for (const char* name : kPreferred) {
        const QString family = QString::fromLatin1(name);
        if (installed.contains(family, Qt::CaseInsensitive)) ordered << family;
    }
    for (const QString& family : installed) {
        if (!ordered.contains(family, Qt::CaseInsensitive)) ordered << family;
    }
    return ordered;
}

bool hasCjkFont() { return !cjkFontFamilies().isEmpty(); }

QStringList windowsCjkFontNames() {
    return {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("宋体"),
            QStringLiteral("SimSun"),   QStringLiteral("黑体"),            QStringLiteral("SimHei"),
            QStringLiteral("新宋体"),   QStringLiteral("NSimSun")};
}

QStringList installCjkFontSubstitutes() {
    const QStringList families = cjkFontFamilies();
    if (families.isEmpty()) return {};
    for (const QString& name : windowsCjkFontNames()) {
        // A name that is itself installed needs no substitute.
        if (QFontDatabase::hasFamily(name)) continue;
        QFont::insertSubstitutions(name, families);
    }
    return families;
}

}  // namespace tarvo
