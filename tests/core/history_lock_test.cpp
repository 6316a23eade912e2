// One writer per history: the lock beside the file refuses a second holder (in this process or
// another), names the holder, and goes with its process however that process ends.
#include "core/history_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

using namespace tarvo;

TEST(HistoryLock, SecondHolderIsRefusedAndToldWhoHoldsIt) {
    test::TempDir home;
    const auto file = home / "历史记录" / "9.egd";
    HistoryLockRefusal refusal;
    auto first = HistoryLock::acquire(file, "tarvo-cli run", &refusal);
    ASSERT_TRUE(first) << refusal.error;
    EXPECT_EQ(first->lockFile(), historyLockFile(file));

    // Both attempts come from this one process, so the refusal cannot depend on the holder having
    // a different process id.
    auto second = HistoryLock::acquire(file, "Tarvo查询 窗口", &refusal);
    EXPECT_FALSE(second);
    EXPECT_TRUE(refusal.busy);
    EXPECT_EQ(refusal.holder, "tarvo-cli run（进程号 " + std::to_string(::getpid()) + "）");
    const std::string message = refusal.windowMessage();
    EXPECT_EQ(message.rfind("该服务的历史记录正在被另一个程序使用", 0), 0u) << message;
    EXPECT_NE(message.find(refusal.holder), std::string::npos) << message;

    // Another service's history is another lock.
    EXPECT_TRUE(HistoryLock::acquire(home / "历史记录" / "10.egd", "x", nullptr));

    first.reset();
    EXPECT_TRUE(HistoryLock::acquire(file, "Tarvo查询 窗口", &refusal)) << refusal.error;
}

TEST(HistoryLock, GoesWithAKilledHolder) {
    test::TempDir home;
    const auto file = home / "9.egd";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = HistoryLock::acquire(file, "holder", nullptr);
        const char answer = lock ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        // The child must not return: it would leave the test body as a second copy of the test
        // program, and lock would be released on the way out.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    // Blocks until the child has tried for the lock, so the attempt below cannot come first. With
    // the parent's write end closed, a child that died early gives 0 here instead of a hang.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');

    HistoryLockRefusal refusal;
    EXPECT_FALSE(HistoryLock::acquire(file, "me", &refusal));
    EXPECT_TRUE(refusal.busy);
    EXPECT_EQ(refusal.holder, "holder（进程号 " + std::to_string(child) + "）");

    // SIGKILL cannot be caught, so no destructor runs in the child. The waitpid after it makes
    // sure the process is gone before the lock is tried again.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(HistoryLock::acquire(file, "me", &refusal)) << refusal.error;
}
