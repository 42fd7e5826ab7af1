// The clock and timers: the virtual scheduler the model's tests rely on, and the real Qt one.
#include "fakes/VirtualScheduler.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

TEST(VirtualScheduler, FiresDueTimersInOrderWithTheClockAtTheirTime)
{
    VirtualScheduler scheduler;
    const QDateTime start = scheduler.now();
    std::vector<std::string> fired;
    auto at = [&](const char* name) {
        return [&, name] { fired.push_back(name + std::string("@") + std::to_string(start.msecsTo(scheduler.now()))); };
    };
    auto every4 = scheduler.repeating(4s, at("4s"));
    auto once3 = scheduler.singleShot(3s, at("once"));
    auto every2 = scheduler.repeating(2s, at("2s"));

    scheduler.advance(0ms);
    EXPECT_TRUE(fired.empty()); // repeating timers never fire at once
    scheduler.advance(4s);
    EXPECT_EQ(fired, (std::vector<std::string> { "2s@2000", "once@3000", "4s@4000", "2s@4000" }));
    EXPECT_FALSE(once3->isActive());
    EXPECT_EQ(start.msecsTo(scheduler.now()), 4000);
}

TEST(VirtualScheduler, CancellingFromInsideAnActionAndDroppingHandlesStopsTimers)
{
    VirtualScheduler scheduler;
    int ticks = 0;
    std::unique_ptr<TimerHandle> self;
    self = scheduler.repeating(1s, [&] {
        if (++ticks == 2)
            self.reset(); // an action may drop its own handle
    });
    int chained = 0;
    std::unique_ptr<TimerHandle> later;
    auto first = scheduler.singleShot(1500ms, [&] { later = scheduler.singleShot(500ms, [&] { ++chained; }); });

    scheduler.advance(5s);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(chained, 1); // set up while advancing and due within the advance
    EXPECT_EQ(scheduler.activeTimers(), 0);
}

TEST(QtScheduler, RealTimersFireRepeatAndStopWhenCancelled)
{
    int argc = 0;
    std::optional<QCoreApplication> app; // one per process: another test may have made it already
    if (!QCoreApplication::instance())
        app.emplace(argc, nullptr);
    QtScheduler scheduler;
    EXPECT_LE(std::abs(scheduler.now().msecsTo(QDateTime::currentDateTimeUtc())), 60000);

    int once = 0, repeats = 0, cancelled = 0;
    std::unique_ptr<TimerHandle> repeating;
    auto single = scheduler.singleShot(5ms, [&] { ++once; });
    repeating = scheduler.repeating(5ms, [&] {
        if (++repeats == 3)
            repeating.reset(); // dropped from inside its own tick
    });
    auto dropped = scheduler.singleShot(5ms, [&] { ++cancelled; });
    dropped->cancel();
    EXPECT_FALSE(dropped->isActive());

    QElapsedTimer bound;
    bound.start();
    while ((once < 1 || repeats < 3) && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Give a cancelled timer every chance to misfire before checking it did not.
    auto marker = scheduler.singleShot(30ms, [] {});
    while (marker->isActive() && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(single->isActive());
}
