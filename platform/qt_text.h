#pragma once
// Conversions at the edge between the program's UTF-8 texts and paths and Qt's strings.
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo {

inline QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string toUtf8(const QString& text) { return text.toStdString(); }

inline QString pathToQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

inline std::filesystem::path qStringToPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

}  // namespace tarvo
