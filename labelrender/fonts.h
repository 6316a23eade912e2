#pragma once
// Chinese text needs a CJK font. Templates name Windows fonts such as "微软雅黑" that other
// systems do not have; they are mapped to the CJK families that are installed.
#include <QStringList>

namespace tarvo {

// Installed families that can write Simplified Chinese, best candidates first.
QStringList cjkFontFamilies();
bool hasCjkFont();

// Makes "微软雅黑" and the other usual Windows Chinese font names fall back to the installed CJK
// families. Returns the families used (empty when none is installed). Needs a QGuiApplication.
QStringList installCjkFontSubstitutes();

// The Windows font names that installCjkFontSubstitutes() maps.
QStringList windowsCjkFontNames();

}  // namespace tarvo
