// The installed programs' own options, run as separate processes: --version of tarvo and
// tarvo-cli, and tarvo's --smoke-test in a program folder beside a copy of the executable.
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

#include "app/gui/program_settings.h"
#include "core/ini_file.h"
#include "platform/program_folder.h"
#include "platform/qt_text.h"
#include "gui_test_main.h"
#include "support/temp_dir.h"

namespace tarvo::test {
namespace {

// Runs the built executables as child processes and judges them by exit code, standard output and
// the files they leave behind. runProgram hands back a ProcessRun whose exit code stays -1 unless
// the child ended normally, so a hang, a crash or a failed start also fails a check for 0. The
// smoke tests first build a CopiedProgram and pass its environment to runProgram; with the default
// environment the child would see the caller's HOME and the per-user checks would look in a folder
// it was not given.
struct ProcessRun {
    int exitCode = -1;
    QString out;
};

ProcessRun runProgram(const std::filesystem::path& program, const QStringList& args,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(pathToQString(program), args);
    ProcessRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        // A failed start, a run of more than 60 seconds and a crash all end here, and whatever was
        // printed is dropped. The second wait lets the killed child end before the QProcess is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    // Standard error is a separate channel and is left out, so Qt's warnings there do not disturb
    // the exact comparisons.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

// A copy of tarvo in bin/ of a fresh folder, and a home folder for the per-user data folder.
struct CopiedProgram {
    // The members depend on their order: bin and home are built from dir, and program from bin.
    TempDir dir;
    std::filesystem::path bin = dir.path() / "bin";
    std::filesystem::path program = bin / "tarvo";
    std::filesystem::path home = dir.path() / "home";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    CopiedProgram() {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(home);
        std::filesystem::copy_file(TARVO_GUI_PATH, program);
        environment.remove(QStringLiteral("TARVO_HOME"));
        // When set, XDG_DATA_HOME takes the place of .local/share under HOME, and a value
        // inherited from the desktop would lead away from the folder checked below.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the smoke test picks offscreen itself
        environment.insert(QStringLiteral("HOME"), pathToQString(home));
    }
};

TEST(ProgramEntry, VersionOptionsPrintTheVersionAndEndAtOnce) {
    const struct {
        const char* program;
        const char* expected;
    } cases[] = {{TARVO_GUI_PATH, "tarvo 3.08\n"}, {TARVO_CLI_PATH, "tarvo-cli 3.08\n"}};
    for (const auto& c : cases) {
        const ProcessRun run = runProgram(c.program, {QStringLiteral("--version")});
        EXPECT_EQ(run.exitCode, 0) << c.program;
        EXPECT_EQ(run.out, QString::fromUtf8(c.expected)) << c.program;
    }
}

TEST(ProgramEntry, SmokeTestOpensTheWindowsAndKeepsItsFilesInTheProgramFolder) {
    CopiedProgram copy;
    const ProcessRun run = runProgram(copy.program, {QStringLiteral("--smoke-test")}, copy.environment);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    // The line break ends the match, so a longer path that only begins with bin's is not accepted.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("program folder: ") + pathToQString(copy.bin) + QLatin1Char('\n')))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("ok   the login window opens")));
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("smoke test passed\n")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("FAIL")));
    // The executable's folder is writable, so everything stays beside it.
    EXPECT_TRUE(std::filesystem::is_directory(copy.bin / std::filesystem::path(u8"历史记录")));
    EXPECT_TRUE(std::filesystem::is_directory(copy.bin / "template"));
    EXPECT_TRUE(std::filesystem::is_directory(copy.bin / "file"));
    // bin held nothing but the executable before the run, so a width found here was written by the
    // run.
    EXPECT_NE(IniFile(copy.bin / "data.ini").read(kConfigSection, kWidthKey), "");
    EXPECT_TRUE(std::filesystem::is_empty(copy.home)) << "nothing in the per-user folder";
}

TEST(ProgramEntry, SmokeTestFallsBackToThePerUserFolderWhenTheProgramsFolderIsReadOnly) {
    CopiedProgram copy;
    // Without the write bit no file can be created in bin; the execute bit still lets the program
    // in it be reached and started.
    std::filesystem::permissions(copy.bin, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (isWritableFolder(copy.bin)) {
        // GTEST_SKIP leaves the test at once, so the permissions have to be given back before it.
        std::filesystem::permissions(copy.bin, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "this user writes into read-only folders (root); scripts/package-test covers it";
    }
    const ProcessRun run = runProgram(copy.program, {QStringLiteral("--smoke-test")}, copy.environment);
    // Given back before the checks, so that the executable can be deleted with its folder however
    // they turn out.
    std::filesystem::permissions(copy.bin, std::filesystem::perms::owner_all);
    const std::filesystem::path userFolder = copy.home / ".local" / "share" / "tarvo";
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("program folder: ") + pathToQString(userFolder)))
        << run.out.toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(userFolder / std::filesystem::path(u8"历史记录")));
    EXPECT_TRUE(std::filesystem::is_directory(userFolder / "template"));
    EXPECT_TRUE(std::filesystem::is_directory(userFolder / "file"));
    EXPECT_TRUE(std::filesystem::exists(userFolder / "data.ini"));
    EXPECT_FALSE(std::filesystem::exists(copy.bin / "data.ini"));
}

}  // namespace
}  // namespace tarvo::test
