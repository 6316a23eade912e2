// PoolEvent, PoolLock, StopSignal and the pumping waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/pool_event.h"
#include "engine/pool_lock.h"
#include "engine/pumping_sleep.h"
#include "support/eventually.h"

namespace tarvo {
namespace {

using test::eventually;

// Installs a message pump on the test's thread for one test and removes it afterwards.
class PumpOnThisThread {
public:
    explicit PumpOnThisThread(std::function<void()> pump) { setMessagePump(std::move(pump)); }
    // The tests declare the pump after the locals it captures, so it is removed before they are
    // destroyed.
    ~PumpOnThisThread() { setMessagePump({}); }
};

TEST(PoolEvent, ManualResetStaysSignalledUntilReset) {
    PoolEvent event(true, false);
    EXPECT_FALSE(event.wait(0));
    EXPECT_TRUE(event.set());
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.reset());
    EXPECT_FALSE(event.wait(0));
}

TEST(PoolEvent, AutoResetReleasesOneWaitAndResets) {
    // Starts signalled, so the first wait succeeds at once and uses the signal up; the second
    // finds nothing.
    PoolEvent event(false, true);
    EXPECT_TRUE(event.isSignalled());
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.isSignalled());
    EXPECT_FALSE(event.wait(0));
}

TEST(PoolEvent, TimedWaitOnUnsignalledEventFails) {
    PoolEvent event(false, false);
    EXPECT_FALSE(event.wait(30));
}

TEST(PoolEvent, SetWakesAThreadThatWaitsWithoutLimit) {
    PoolEvent event(false, false);
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = event.wait(); });
    // Makes sure the thread is blocked before the signal comes, so that the test covers a real
    // wake-up and not a wait on an event that was already set.
    ASSERT_TRUE(eventually([&] { return event.waitingCount() == 1; }));
    event.set();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(event.isSignalled());  // the waiter consumed it
}

TEST(PoolEvent, ManualPulseReleasesEveryCurrentWaiterAndStaysUnsignalled) {
    PoolEvent event(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.wait()) ++released;
        });
    // A pulse reaches only threads waiting at that moment; one that arrived later would wait
    // forever and the join would hang.
    ASSERT_TRUE(eventually([&] { return event.waitingCount() == 3; }));
    EXPECT_TRUE(event.pulse());
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released, 3);
    EXPECT_FALSE(event.wait(0));
}

TEST(PoolEvent, AutoPulseReleasesExactlyOneWaiter) {
    PoolEvent event(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.wait()) ++released;
        });
    ASSERT_TRUE(eventually([&] { return event.waitingCount() == 2; }));
    event.pulse();
    ASSERT_TRUE(eventually([&] { return released == 1; }));
    // The other thread is still blocked, and a further set() is needed before both can be joined.
    EXPECT_EQ(event.waitingCount(), 1);
    EXPECT_FALSE(event.isSignalled());
    event.set();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released, 2);
}

// Both kinds start signalled, so a pulse with nobody waiting also takes away a signal that was
// there before.
TEST(PoolEvent, PulseWithoutWaitersLeavesNothingBehind) {
    for (bool manual : {true, false}) {
        PoolEvent event(manual, true);
        event.pulse();
        EXPECT_FALSE(event.wait(0)) << "manual " << manual;
    }
}

TEST(PoolEvent, HandleLifecycle) {
    // A default-built event has no handle: set and wait report failure instead of blocking.
    PoolEvent event;
    EXPECT_FALSE(event.isValid());
    EXPECT_FALSE(event.set());
    EXPECT_FALSE(event.wait(0));

    ASSERT_TRUE(event.create(true, true));
    EXPECT_TRUE(event.isValid());
    // create on an event that exists changes nothing, not even the kind or the state.
    EXPECT_TRUE(event.create(false, false));
    // Two waits in a row succeed only on a manual-reset event that is signalled, so neither
    // argument of the second create took effect.
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));

    PoolEvent copy = event;  // refers to the same event
    copy.reset();
    EXPECT_FALSE(event.isSignalled());

    event.close();
    EXPECT_FALSE(event.isValid());
    EXPECT_FALSE(event.set());
    EXPECT_TRUE(copy.set());  // the copy keeps the event alive

    PoolEvent other;
    // Attaching returns null here because this object held no event before. The wait below
    // succeeds through the signal set on the copy.
    EXPECT_EQ(other.handle(copy.handle()), nullptr);
    EXPECT_TRUE(other.wait(0));
}

TEST(PoolEvent, PumpingWaitRunsThePumpUntilSignalled) {
    PoolEvent event(false, false);
    int pumped = 0;
    // The third run of the pump sets the event, and the wait must notice it before pumping a
    // fourth time.
    PumpOnThisThread pump([&] {
        if (++pumped == 3) event.set();
    });
    EXPECT_TRUE(event.wait(kWaitForever, true));
    EXPECT_EQ(pumped, 3);
}

TEST(PoolEvent, WaitWithoutPumpingNeverRunsThePump) {
    PoolEvent event(false, false);
    int pumped = 0;
    PumpOnThisThread pump([&] { ++pumped; });
    EXPECT_FALSE(event.wait(60, false));
    // Leaving out the second argument means no pumping, even on the thread that has a pump.
    EXPECT_FALSE(event.wait(60));
    EXPECT_EQ(pumped, 0);
}

TEST(PumpingSleep, PumpsOnlyOnTheWindowThread) {
    std::atomic<int> pumped{0};
    PumpOnThisThread pump([&] { ++pumped; });
    EXPECT_TRUE(isPumpThread());
    EXPECT_TRUE(pumpingSleep(60));
    EXPECT_GE(pumped.load(), 1);

    // Pumping happens only inside calls made on this thread, so the number cannot move until the
    // other thread has been checked.
    const int before = pumped.load();
    bool otherIsPumpThread = true;
    std::thread other([&] {
        otherIsPumpThread = isPumpThread();
        // Off the window thread the sleep still works and the message call does nothing; neither
        // touches the pump.
        pumpingSleep(60);
        processPendingMessages();
    });
    other.join();
    EXPECT_FALSE(otherIsPumpThread);
    EXPECT_EQ(pumped.load(), before);
}

TEST(PumpingSleep, RemovingThePumpEndsTheWindowThread) {
    setMessagePump([] {});
    EXPECT_TRUE(isPumpThread());
    setMessagePump({});
    EXPECT_FALSE(isPumpThread());
}

TEST(PumpingSleep, StopSignalCutsTheSleepShort) {
    StopSignal stop;
    EXPECT_TRUE(pumpingSleep(10, stop));

    std::atomic<bool> result{true};
    std::thread sleeper([&] { result = pumpingSleep(3600 * 1000, stop); });
    // The signal may come before or after the sleeper starts. It stays raised until cleared, so
    // the hour is cut short either way.
    stop.raise();
    sleeper.join();
    EXPECT_FALSE(result);

    EXPECT_FALSE(pumpingSleep(3600 * 1000, stop));  // already raised: no wait at all
    // A raised signal ends every later sleep at once, so it has to be cleared before it is used
    // again.
    stop.clear();
    EXPECT_FALSE(stop.isRaised());
    EXPECT_FALSE(stop.waitFor(0));
}

TEST(PumpingSleep, StopSignalWakesAPumpingSleepOnTheWindowThread) {
    StopSignal stop;
    int pumped = 0;
    PumpOnThisThread pump([&] {
        if (++pumped == 2) stop.raise();
    });
    EXPECT_FALSE(pumpingSleep(3600 * 1000, stop));
    // The second run raises the signal, and the sleep ends without a third.
    EXPECT_EQ(pumped, 2);
}

TEST(PoolLock, KeepsConcurrentIncrementsExact) {
    PoolLock lock;
    // A plain long on purpose: without the lock, increments from the four threads could be lost
    // and the sum would fall short of 4 x 20000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard guard(lock);
                ++counter;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(PoolLock, TryEnterFailsWhileAnotherThreadHoldsIt) {
    PoolLock lock;
    lock.enter();
    // Starts as true so that the false below can only come from tryEnter. The attempt runs on
    // another thread because the lock is about keeping threads apart.
    bool taken = true;
    std::thread other([&] { taken = lock.tryEnter(); });
    other.join();
    EXPECT_FALSE(taken);
    lock.leave();
    EXPECT_TRUE(lock.tryEnter());
    lock.leave();
}

}  // namespace
}  // namespace tarvo
