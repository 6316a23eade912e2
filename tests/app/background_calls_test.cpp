// Background calls: results come back on the owner's thread; destroying the owner (closing a
// window, ending the program) does not wait for calls still running, and drops their results.
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/gui/common/background_calls.h"
#include "gui_test_main.h"

#include <QTest>

namespace tarvo {
namespace {

TEST(BackgroundCalls, ResultsArriveOnTheOwnersThread) {
    BackgroundCalls calls;
    QThread* resultThread = nullptr;
    int result = 0;
    calls.run<int>([] { return 42; },
                   [&](int value) {
                       result = value;
                       resultThread = QThread::currentThread();
                   });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result != 0; }, 5000));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(resultThread, QThread::currentThread());
    EXPECT_EQ(calls.running(), 0);
}

TEST(BackgroundCalls, DestroyingTheOwnerDoesNotWaitForRunningCalls) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // Held by the call's thread until it has handed its result on (or dropped it).
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> callGone = token;
    bool delivered = false;
    {
        BackgroundCalls calls;
        calls.run<int>(
            [released, finished, token = std::move(token)] {
                released.wait_for(std::chrono::seconds(20));
                finished->store(true);
                return 1;
            },
            [&delivered](int) { delivered = true; });
        EXPECT_EQ(calls.running(), 1);
    }
    // Had the destructor waited, the call would have run into its 20 s wait and finished.
    EXPECT_FALSE(finished->load());
    release->set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return callGone.expired(); }, 5000));
    QCoreApplication::sendPostedEvents();  // a result handed on would be delivered now
    EXPECT_TRUE(finished->load());
    EXPECT_FALSE(delivered) << "the result of a call whose owner is gone is dropped";
}

TEST(BackgroundCalls, WaitForRunningWaitsForTheWorkToReturn) {
    BackgroundCalls calls;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    calls.run<int>(
        [finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished->store(true);
            return 1;
        },
        [](int) {});
    calls.waitForRunning();
    EXPECT_TRUE(finished->load());
    EXPECT_EQ(calls.running(), 0);
}

}  // namespace
}  // namespace tarvo
