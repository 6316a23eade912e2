// Background calls: results come back on the owner's thread; destroying the owner (closing a
// window, ending the program) does not wait for calls still running, and drops their results.
// Reports of other threads wait while a handler waits for the operator in a loop of its own.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/gui/common/background_calls.h"
#include "app/gui/common/report_gate.h"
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

// A handler asks a question (its own event loop runs) while reports arrive from a worker: none
// runs inside the handler; they run afterwards in their order, and one whose receiver has gone
// meanwhile is dropped.
TEST(ReportGate, ReportsArrivingWhileAHandlerWaitsRunAfterItHasReturned) {
    QObject receiver;
    auto leaving = std::make_unique<QObject>();
    std::vector<std::string> log;
    bool handled = false;
    QTimer::singleShot(0, [&] {
        ReportGate gate;
        log.push_back("asked");
        std::thread worker([&] {
            postReport(receiver, [&] { log.push_back("first"); });
            postReport(*leaving, [&] { log.push_back("from a receiver that went"); });
            postReport(receiver, [&] { log.push_back("second"); });
        });
        worker.join();
        QEventLoop question;  // as a message box's loop: it handles what was posted before it ends
        QMetaObject::invokeMethod(&question, &QEventLoop::quit, Qt::QueuedConnection);
        question.exec();
        leaving.reset();
        log.push_back("answered");
        handled = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 5000));
    EXPECT_EQ(log, (std::vector<std::string>{"asked", "answered"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() == 4; }, 5000));
    EXPECT_EQ(log, (std::vector<std::string>{"asked", "answered", "first", "second"}));
    EXPECT_FALSE(ReportGate::held());
}

}  // namespace
}  // namespace tarvo
