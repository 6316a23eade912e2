/*
 * Gets a file name from the installed script or from a Qt dialog, then passes both kinds of answer
 * through the same suffix step.
 */
#include "platform/save_file_dialog.h"

#include <QDir>
#include <QFileDialog>

#include "platform/qt_text.h"

namespace tarvo {

namespace {
SaveFileDialog::Script& script() {
    static SaveFileDialog::Script instance;
    return instance;
}
}  // namespace

void SaveFileDialog::setScript(Script answer) { script() = std::move(answer); }

// With "xlsx", "report" becomes "report.xlsx", "report.XLSX" stays, and "report.xls" becomes
// "report.xls.xlsx".
QString SaveFileDialog::withSuffix(const QString& file, const QString& suffix) {
    if (suffix.isEmpty() || file.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive)) return file;
    return file + QLatin1Char('.') + suffix;
}

std::optional<std::filesystem::path> SaveFileDialog::choose(QWidget* parent, const SaveFileRequest& request) {
    QString chosen;
    if (script()) {
        const std::optional<QString> answer = script()(request);
        if (!answer) return std::nullopt;
        // An absolute answer ignores the folder.
        chosen = QDir(request.folder).absoluteFilePath(*answer);
    } else {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(request.folder);
        dialog.setNameFilter(request.filterDescription);
        dialog.setDefaultSuffix(request.suffix);
        dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        chosen = dialog.selectedFiles().front();
    }
    if (chosen.isEmpty()) return std::nullopt;
    // Still needed after the dialog, whose default suffix goes only to names without one:
    // "report.v2" gets its ".xlsx" here.
    return qStringToPath(withSuffix(chosen, request.suffix));
}

}  // namespace tarvo
