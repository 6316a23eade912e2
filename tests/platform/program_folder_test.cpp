/*
 * Checks which folder the program keeps its files in and how a folder is found to be writable. The
 * choice is process-wide: setProgramFolder fixes it, and an empty path returns to the automatic
 * choice, which prefers the executable's folder and falls back to the user's. The fixture
 * therefore clears the setting and TARVO_HOME before each test, and afterwards clears the setting
 * again and puts the variable back.
 */
#include "platform/program_folder.h"

#include "qt_test_main.h"
#include "support/temp_dir.h"

#include <QCoreApplication>

#include <fstream>
#include <system_error>
#include <vector>

namespace tarvo {
namespace {

class ProgramFolderTest : public testing::Test {
protected:
    void SetUp() override {
        savedHome = qgetenv("TARVO_HOME");
        qunsetenv("TARVO_HOME");
        setProgramFolder({});
    }
    void TearDown() override {
        // qgetenv gives an empty array for an unset variable, so a variable that was set but empty
        // also ends up unset.
        if (savedHome.isEmpty()) {
            qunsetenv("TARVO_HOME");
        } else {
            qputenv("TARVO_HOME", savedHome);
        }
        setProgramFolder({});
    }
    QByteArray savedHome;
    test::TempDir dir;
};

TEST_F(ProgramFolderTest, WritableExecutableFolderIsThePortableHome) {
    // Goes through UTF-16 so that non-ASCII folder names do not depend on the narrow encoding of
    // the platform.
    const std::filesystem::path executableFolder(QCoreApplication::applicationDirPath().toStdU16String());
    ASSERT_TRUE(isWritableFolder(executableFolder)) << "test binaries live in the build folder";
    EXPECT_EQ(programFolder(), executableFolder);
}

TEST_F(ProgramFolderTest, UnwritableExecutableFolderFallsBackToTheUserFolder) {
    const auto user = dir / "user";
    EXPECT_EQ(chooseProgramFolder(dir / "no-such-folder", user), user);
    EXPECT_TRUE(std::filesystem::is_directory(user)) << "the user folder is created";
    // The user folder exists by now, yet a writable first folder still wins.
    EXPECT_EQ(chooseProgramFolder(dir.path(), user), dir.path());
}

// The program reads no environment variable for its folder; only the setter moves it.
TEST_F(ProgramFolderTest, OnlyTheSetterMovesTheFolder) {
    const std::filesystem::path executableFolder(QCoreApplication::applicationDirPath().toStdU16String());
    qputenv("TARVO_HOME", QByteArray::fromStdString((dir / "env home").string()));
    // Resets the choice after the variable is set, so an earlier result cannot hide an influence
    // of the variable.
    setProgramFolder({});
    EXPECT_EQ(programFolder(), executableFolder);
    EXPECT_FALSE(std::filesystem::exists(dir / "env home"));

    const auto chosen = dir / "chosen";
    setProgramFolder(chosen);
    EXPECT_EQ(programFolder(), chosen);
    setProgramFolder({});
    EXPECT_EQ(programFolder(), executableFolder);
}

TEST_F(ProgramFolderTest, FilesLiveInTheChosenFolder) {
    setProgramFolder(dir.path());
    EXPECT_EQ(programFiles().root(), dir.path());
    EXPECT_EQ(programFiles().dataIni(), ProgramFiles(dir.path()).dataIni());
}

TEST_F(ProgramFolderTest, WritableMeansAFileCanBeCreated) {
    EXPECT_TRUE(isWritableFolder(dir.path()));
    EXPECT_FALSE(isWritableFolder(dir / "missing"));
    // A path that exists but is a plain file must be refused like a missing one.
    test::writeFileBytes(dir / "file", "x");
    EXPECT_FALSE(isWritableFolder(dir / "file"));
    EXPECT_FALSE(isWritableFolder({}));
    // The one entry left is the file written above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "the probe is removed";
}

// Whether this process can create a file in `folder`, found out without the function under test.
bool canCreateFileIn(const std::filesystem::path& folder) {
    const auto probe = folder / "own-probe.tmp";
    // The temporary stream closes at the end of this statement, before the removal below; Windows
    // would not delete a file that is still open.
    const bool created = std::ofstream(probe).good();
    std::error_code ignored;
    if (created) std::filesystem::remove(probe, ignored);
    return created;
}

// A folder without write permission, and (on Linux) one where not even root can create a file.
TEST_F(ProgramFolderTest, ReadOnlyFolderIsNotWritable) {
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    std::vector<std::filesystem::path> folders{locked};
#ifdef __linux__
    folders.emplace_back("/proc");
#endif
    // Counts the folders that really refused a file. It stays 0 when the process may write in all
    // of them, as root can in the locked one, and the test is then skipped.
    int checked = 0;
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.string());
        if (folder == locked) {
            std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        }
        // Both probes run under the same permissions, so their results can be compared.
        const bool creatable = canCreateFileIn(folder);
        const bool writable = isWritableFolder(folder);
        // Comes before the check and the continue, so the folder can be cleaned up however this
        // pass ends.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        if (creatable) continue;  // privileges that ignore folder permissions
        EXPECT_FALSE(writable);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "this process may create files in every read-only folder tried";
}

}  // namespace
}  // namespace tarvo
