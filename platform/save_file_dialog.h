#pragma once
// The save-file dialog, with a hook through which tests answer it without showing a window.
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

namespace tarvo {

struct SaveFileRequest {
    QString folder;             // the folder the dialog opens in
    QString fileName;           // the proposed name, without the folder
    QString filterDescription;  // "Excel 工作簿(*.xlsx)"
    QString suffix;             // "xlsx": added to a chosen name that does not end in ".xlsx"
};

class SaveFileDialog {
public:
    // The chosen file (suffix ensured); nullopt when the user cancelled.
    static std::optional<std::filesystem::path> choose(QWidget* parent, const SaveFileRequest& request);

    // The chosen name with ".<suffix>" added unless it already ends so (ASCII case ignored).
    static QString withSuffix(const QString& file, const QString& suffix);

    // Test hook: while set, choose() asks it instead of showing a dialog; a relative answer is
    // taken inside the request's folder, nullopt cancels. An empty function turns it off.
    using Script = std::function<std::optional<QString>(const SaveFileRequest&)>;
    static void setScript(Script script);
};

}  // namespace tarvo
