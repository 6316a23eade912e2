// One program at a time writes a service's history, also between the window and tarvo-cli: the
// window's open service refuses a `tarvo-cli run` on it, and a running `tarvo-cli run` leaves the
// window showing the file read-only (no 开始, no 清空, no saves). Nothing is submitted twice and
// every result of either program ends up in the file.
#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QTableView>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/history_lock.h"
#include "core/history_store.h"
#include "batch_fixture.h"
#include "gui_harness.h"
#include "gui_test_main.h"

namespace tarvo::test {
namespace {

constexpr const char* kHeld = "356796486399999";  // answers "not ready" until the test lets it finish

sim::Scenario answering(const char* status, const char* code = "") {
    sim::Scenario scenario;
    sim::ScriptedAnswer answer;
    answer.status = status;
    answer.code = code;
    scenario.answers.push_back(answer);
    return scenario;
}

// Starts tarvo-cli run on service 9 of the window's program folder (the key from a file, so the
// child needs nothing but async-signal-safe calls before exec).
pid_t startCli(GuiHarness& h, const std::string& input) {
    const std::filesystem::path folder = h.folder();
    writeFileBytes(folder / "cli-input.txt", input);
    writeFileBytes(folder / "cli-key.txt", kDemoKey);
    const std::vector<std::string> args{TARVO_CLI_PATH, "--url", h.simulator().baseUrl(), "--user", kDemoUser,
                                        "--key-file", (folder / "cli-key.txt").string(), "run", "--service", "9",
                                        "--input", (folder / "cli-input.txt").string(), "--home", folder.string(),
                                        "--interval", "1", "--quiet"};
    const std::string out = (folder / "cli-out.txt").string();
    const std::string err = (folder / "cli-err.txt").string();
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitExit(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void triggerGridItem(GuiHarness& h, const char* text) {
    QMenu* menu = h.window().controls().resultGrid->findChild<QMenu*>(QStringLiteral("右键菜单"));
    for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromUtf8(text)) action->trigger();
    }
    QApplication::processEvents();
}

QString lastBoxText() { return MessageBoxes::shown().empty() ? QString() : MessageBoxes::shown().back().text; }

}  // namespace

TEST(HistoryInUse, WindowWithTheServiceOpenRefusesTheCli) {
    GuiHarness h;
    prepareThreeImeis(h);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));

    const pid_t cli = startCli(h, "356796486300500\n356796486317319\n");
    EXPECT_EQ(waitExit(cli), 5);
    const std::string err = readFileBytes(h.folder() / "cli-err.txt");
    EXPECT_NE(err.find("Tarvo查询 窗口（进程号 " + std::to_string(::getpid()) + "）"), std::string::npos) << err;
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 0);

    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n")), 1);
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
    for (const auto& [identifier, count] : h.simulator().submitCounts()) EXPECT_EQ(count, 1) << identifier;
}

TEST(HistoryInUse, RunningCliLeavesTheWindowReadOnly) {
    GuiHarness h;
    h.simulator().setCredit(kDemoUser, 1e6);
    h.simulator().setScenario(kHeld, answering("1"));
    const pid_t cli = startCli(h, std::string(kHeld) + "\n356796486300600\n356796486300601\n");
    ASSERT_GT(cli, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.simulator().submitCount(kHeld) == 1; }, kWaitMs));

    h.startAndLogIn();
    h.selectService("9");
    const QString refusal = lastBoxText();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("该服务的历史记录正在被另一个程序使用"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("tarvo-cli run（进程号 %1）").arg(cli))) << refusal.toStdString();
    EXPECT_EQ(h.rowCount(), 4) << "the CLI's rows are shown";

    // 开始 and 清空 are refused while the CLI writes the file: nothing is submitted again.
    const std::size_t boxes = MessageBoxes::shown().size();
    h.pressStartStop();
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Idle);
    EXPECT_EQ(MessageBoxes::shown().size(), boxes + 1);
    EXPECT_EQ(lastBoxText(), refusal);
    h.window().selection().clearPressed();
    EXPECT_EQ(lastBoxText(), refusal);
    EXPECT_TRUE(std::filesystem::exists(*h.files().historyFile("9")));
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 3);
    // Closing asks only whether to close: there is nothing of this window's to save.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    QCloseEvent close;
    QApplication::sendEvent(&h.window(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(MessageBoxes::shown().back().text, toQString(kCloseQuestion));

    // The CLI ends: picked again, the service is the window's, with every result of the CLI.
    h.simulator().setScenario(kHeld, answering("2", "Model: iPhone"));
    EXPECT_EQ(waitExit(cli), 0) << readFileBytes(h.folder() / "cli-err.txt");
    h.window().selection().selectService();
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 3);
    for (const auto& [identifier, count] : h.simulator().submitCounts()) EXPECT_EQ(count, 1) << identifier;
}

// Rows imported or re-queried over another program's history would never be saved: 导入 and
// 重新查询 are refused with a word on what to do, and work again once the service is free.
TEST(HistoryInUse, ImportAndRequeryAreRefusedWhileAnotherProgramHoldsTheHistory) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319 356796486317327"));
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    ASSERT_EQ(rowsWithStatus(h, "完成"), 2);
    const std::string reference = h.cell(1, col::kReference);
    h.selectService("10");  // the window lets go of service 9's history

    HistoryLockRefusal notHeld;
    auto held = HistoryLock::acquire(*h.files().historyFile("9"), "另一个测试程序", &notHeld);
    ASSERT_TRUE(held) << notHeld.error;
    h.selectService("9");
    ASSERT_TRUE(lastBoxText().startsWith(QStringLiteral("该服务的历史记录正在被另一个程序使用")));
    ASSERT_EQ(h.rowCount(), 3);

    const QString refusal = QStringLiteral(
        "该服务的历史记录正在被另一个程序使用，本窗口只能查看，不能导入或改动记录（不会保存）。请等那个程序结束后，"
        "重新选择该服务。");
    std::size_t boxes = MessageBoxes::shown().size();
    QTest::mouseClick(h.button("超级按钮1"), Qt::LeftButton);
    EXPECT_EQ(MessageBoxes::shown().size(), boxes + 1);
    EXPECT_EQ(lastBoxText(), refusal);

    triggerGridItem(h, "全部选中");
    boxes = MessageBoxes::shown().size();
    triggerGridItem(h, "重新查询");
    EXPECT_EQ(MessageBoxes::shown().size(), boxes + 1);
    EXPECT_EQ(lastBoxText(), refusal);
    EXPECT_EQ(rowsWithStatus(h, "完成"), 2) << "the shown results stay as the other program wrote them";
    EXPECT_EQ(h.cell(1, col::kReference), reference);
    EXPECT_TRUE(h.window().findChildren<FastImportWindow*>().isEmpty()) << "no import window was opened";

    // Free again and picked again: the window's own service takes imports.
    held.reset();
    boxes = MessageBoxes::shown().size();
    h.window().selection().selectService();
    h.importText(QStringLiteral("356796486300700"));
    EXPECT_EQ(h.rowCount(), 4);
    EXPECT_EQ(MessageBoxes::shown().size(), boxes) << lastBoxText().toStdString();
    for (const auto& [identifier, count] : h.simulator().submitCounts()) EXPECT_EQ(count, 1) << identifier;
}

}  // namespace tarvo::test
