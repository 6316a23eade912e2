#include "platform/program_folder.h"

#include "platform/qt_text.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <mutex>
#include <optional>

namespace tarvo {

namespace {

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& chosenFolder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

std::filesystem::path resolveFolder() {
    std::filesystem::path executableFolder;
    if (QCoreApplication::instance() != nullptr) {
        executableFolder = qStringToPath(QCoreApplication::applicationDirPath());
    }
    std::filesystem::path userFolder = qStringToPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (userFolder.empty()) {
        std::error_code error;
        userFolder = std::filesystem::current_path(error);
    }
    return chooseProgramFolder(executableFolder, userFolder);
}

}  // namespace

std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder,
                                          const std::filesystem::path& userFolder) {
    if (isWritableFolder(executableFolder)) return executableFolder;
    std::error_code error;
    std::filesystem::create_directories(userFolder, error);
    return userFolder;
}

bool isWritableFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return false;
    // Permission bits do not tell the whole story (ACLs, read-only mounts): try it.
    QTemporaryFile probe(pathToQString(folder / ".tarvo-write-probe-XXXXXX"));
    return probe.open();
}

std::filesystem::path programFolder() {
    std::lock_guard guard(folderMutex());
    if (!chosenFolder()) chosenFolder() = resolveFolder();
    return *chosenFolder();
}

void setProgramFolder(const std::filesystem::path& folder) {
    std::lock_guard guard(folderMutex());
    if (folder.empty()) {
        chosenFolder().reset();
    } else {
        chosenFolder() = folder;
    }
}

ProgramFiles programFiles() { return ProgramFiles(programFolder()); }

}  // namespace tarvo
