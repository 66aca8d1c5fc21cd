/*
 * Checks the running statistics and the timer that feeds them. The statistics cases add values
 * whose sums and averages are exact in a double, so they compare with plain equality. The timer
 * cases take readings of the timer's own counter around Start and Stop and bound the measured time
 * by them, so none relies on a sleep being exact. The print cases catch the log through a
 * LogCapture and look at the text and the level.
 */
#include "dsp/VmHighResTimer.h"

#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

using ::testing::ElementsAre;

namespace
{
// Divides by the frequency here instead of calling TicksToSeconds, so the bounds do not rest on
// the conversion that CounterConversions tests.
double seconds (int64_t ticks)
{
    return (double) ticks / (double) VmHighResTimer::CounterFrequency();
}

// Sleeps until the counter shows that at least the given seconds passed since
// the reading from: a sleep alone may end early by the system's count.
void waitPast (int64_t from, double wanted)
{
    // Rounding up and adding one tick keeps the wait from falling short through rounding: at a
    // frequency of 1000000000, 0.003 s becomes 3000001 ticks.
    const auto ticks = (int64_t) std::ceil (wanted * (double) VmHighResTimer::CounterFrequency()) + 1;
    while (VmHighResTimer::ReadCounter() - from < ticks)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

TEST (RunningStats, EmptyIsAllZero)
{
    RunningStats s;
    EXPECT_EQ (0, s.GetCount());
    EXPECT_EQ (0.0, s.GetMin());
    EXPECT_EQ (0.0, s.GetMax());
    EXPECT_EQ (0.0, s.GetTotal());
    EXPECT_EQ (0.0, s.GetAverage());
}

TEST (RunningStats, OneValue)
{
    RunningStats s;
    // Add returns the count including the value just added.
    EXPECT_EQ (1, s.Add (0.5));
    EXPECT_EQ (1, s.GetCount());
    EXPECT_EQ (0.5, s.GetMin());
    EXPECT_EQ (0.5, s.GetMax());
    EXPECT_EQ (0.5, s.GetAverage());
}

TEST (RunningStats, SeveralValues)
{
    RunningStats s;
    EXPECT_EQ (1, s.Add (3.0));
    EXPECT_EQ (2, s.Add (1.0));
    EXPECT_EQ (3, s.Add (2.0));
    EXPECT_EQ (1.0, s.GetMin());
    EXPECT_EQ (3.0, s.GetMax());
    EXPECT_EQ (6.0, s.GetTotal());
    EXPECT_EQ (2.0, s.GetAverage());
}

// The first value sets both ends, so values that never cross 0 are not
// pulled towards the cleared state.
TEST (RunningStats, FirstValueSetsBothEnds)
{
    // Comparing against a cleared 0 would leave the maximum of -3 and -1 at 0, and the minimum of
    // 5 and 7 at 0 below.
    RunningStats negative;
    negative.Add (-3.0);
    negative.Add (-1.0);
    EXPECT_EQ (-3.0, negative.GetMin());
    EXPECT_EQ (-1.0, negative.GetMax());

    RunningStats positive;
    positive.Add (5.0);
    positive.Add (7.0);
    EXPECT_EQ (5.0, positive.GetMin());
    EXPECT_EQ (7.0, positive.GetMax());
    EXPECT_EQ (6.0, positive.GetAverage());
}

TEST (RunningStats, ClearStartsAfresh)
{
    RunningStats s;
    s.Add (10.0);
    s.Add (-10.0);
    s.Clear();
    EXPECT_EQ (0, s.GetCount());
    EXPECT_EQ (0.0, s.GetAverage());
    EXPECT_EQ (0.0, s.GetMin());
    EXPECT_EQ (0.0, s.GetMax());
    // The first value after Clear sets both ends again; a leftover -10 or 10 would show in the
    // minimum or maximum.
    EXPECT_EQ (1, s.Add (4.0));
    EXPECT_EQ (4.0, s.GetMin());
    EXPECT_EQ (4.0, s.GetMax());
    EXPECT_EQ (4.0, s.GetTotal());
}

TEST (RunningStats, EqualValues)
{
    RunningStats s;
    for (int i = 0; i < 4; ++i)
        s.Add (256.0);
    EXPECT_EQ (256.0, s.GetMin());
    EXPECT_EQ (256.0, s.GetMax());
    EXPECT_EQ (256.0, s.GetAverage());
}

TEST (VmHighResTimer, StopBeforeStartAddsNothing)
{
    VmHighResTimer t;
    t.Stop();
    t.Stop();
    EXPECT_EQ (0, t.GetStats().GetCount());
}

TEST (VmHighResTimer, MeasuresElapsedSeconds)
{
    // Read on the timer's own counter: the time measured lies between what
    // passed from just after Start and what passed from just before it to
    // just after Stop, however loaded the machine.
    VmHighResTimer t;
    const int64_t before = VmHighResTimer::ReadCounter();
    t.Start();
    const int64_t started = VmHighResTimer::ReadCounter();
    // Waiting from a reading taken after Start makes 0.003 s a true lower bound of what Stop
    // measures.
    waitPast (started, 0.003);
    t.Stop();
    const int64_t after = VmHighResTimer::ReadCounter();
    ASSERT_EQ (1, t.GetStats().GetCount());
    EXPECT_GE (t.GetStats().GetMax(), 0.003);
    EXPECT_LE (t.GetStats().GetMax(), seconds (after - before));
}

TEST (VmHighResTimer, SecondStopMeasuresFromTheSameStart)
{
    VmHighResTimer t;
    t.Start();
    const int64_t started = VmHighResTimer::ReadCounter();
    waitPast (started, 0.002);
    t.Stop();
    const int64_t firstStop = VmHighResTimer::ReadCounter();
    // The second wait begins after the first Stop, so the second value is at least 0.002 s above
    // the first and at least 0.004 s in all. The maximum is therefore the second value and the
    // minimum the first.
    waitPast (firstStop, 0.002);
    t.Stop();
    ASSERT_EQ (2, t.GetStats().GetCount());
    EXPECT_GE (t.GetStats().GetMax(), 0.004);
    EXPECT_GE (t.GetStats().GetMax() - t.GetStats().GetMin(), 0.002);

    // A new Start moves the point measured from: what the next Stop adds
    // lies within the readings around the two, not back to the first Start.
    const double total = t.GetStats().GetTotal();
    const int64_t before = VmHighResTimer::ReadCounter();
    t.Start();
    t.Stop();
    const int64_t after = VmHighResTimer::ReadCounter();
    ASSERT_EQ (3, t.GetStats().GetCount());
    // The margin of 1e-9 absorbs the rounding of subtracting two totals.
    EXPECT_LE (t.GetStats().GetTotal() - total, seconds (after - before) + 1e-9);
}

TEST (VmHighResTimer, CounterConversions)
{
    const int64_t frequency = VmHighResTimer::CounterFrequency();
    ASSERT_GT (frequency, 0);
    EXPECT_EQ (1.0, VmHighResTimer::TicksToSeconds (frequency));
    EXPECT_EQ (0.0, VmHighResTimer::TicksToSeconds (0));
    // The division is an integer one: 10000000 / 4 gives 2500000 ticks, which is 0.25 s.
    EXPECT_DOUBLE_EQ (0.25, VmHighResTimer::TicksToSeconds (frequency / 4));

    const int64_t a = VmHighResTimer::ReadCounter();
    const int64_t b = VmHighResTimer::ReadCounter();
    EXPECT_NE (0, a);
    // Two readings in a row may fall on the same tick, so equality is allowed.
    EXPECT_GE (b, a);
}

TEST (VmHighResTimer, PrintInMilliseconds)
{
    LogCapture log (VM_LOG_DETAILED, LOG_SOURCE | LOG_NEWLINE);
    VmHighResTimer t;
    t.GetStats().Add (0.001);
    t.GetStats().Add (0.003);
    t.Print ("lock wait");
    t.Print (nullptr);
    // Seconds are printed as milliseconds: 0.001 and 0.003 give 1, 3 and the average 2. A null
    // name prints as nothing, which leaves two blanks in a row.
    EXPECT_THAT (log.Texts(), ElementsAre ("VmHighResTimer lock wait count 2 min 1 max 3 avg 2 ms\n",
                                           "VmHighResTimer  count 2 min 1 max 3 avg 2 ms\n"));
    EXPECT_EQ (VM_LOG_DETAILED, log.Lines()[0].level);
}

TEST (VmHighResTimer, PrintOfNothingMeasured)
{
    LogCapture log (VM_LOG_DETAILED, 0);
    VmHighResTimer t;
    t.Print ("idle");
    EXPECT_THAT (log.Texts(), ElementsAre ("idle count 0 min 0 max 0 avg 0 ms"));
}

TEST (VmHighResTimer, PrintOnlyAtDetailedLevel)
{
    // Debug is level 4 and Print logs at level 5. The log calls themselves write at any level, so
    // the line has to be held back before the call.
    LogCapture log (VM_LOG_DEBUG, LOG_SOURCE | LOG_NEWLINE);
    VmHighResTimer t;
    t.GetStats().Add (0.5);
    t.Print ("quiet");
    EXPECT_TRUE (log.Lines().empty());
}
}
