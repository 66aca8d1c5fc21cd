/*
 * Exercises fixed-capacity event queues grouped in a set, first on one thread and then with a
 * producer and a consumer running at once. Tests push events, which the set stamps with its own
 * sample clock divided by the sample rate, then drain them and compare kind, value and seconds.
 * Reads consume what they return, so a later read in the same test sees only what is left. The
 * clock moves only when a test advances or resets it, which makes the time stamps predictable.
 */
#include "dsp/MeterEvent.h"

#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Releases the set through MeterQueueSetDelete instead of delete, also when a failing ASSERT
// returns from the test early.
struct SetDeleter
{
    void operator() (MeterQueueSet* set) const { MeterQueueSetDelete (set); }
};
using SetPtr = std::unique_ptr<MeterQueueSet, SetDeleter>;

// Does one read and returns its events. count goes in as the number wanted and comes back as the
// number copied, so the vector is cut to it.
std::vector<MeterEvent> readAll (MeterQueueSet* set, int queue, int asked)
{
    // At least one element, so that data() is a real buffer even when nothing is asked for.
    std::vector<MeterEvent> events (asked > 0 ? asked : 1);
    int count = asked;
    MeterQueueRead (set, queue, events.data(), &count);
    events.resize (count);
    return events;
}
} // namespace

TEST (MeterQueueSet, FullQueueKeepsTheFirstEventsAndDropsLaterOnes)
{
    SetPtr set (MeterQueueSetCreate (48000.0f, 2, 4));
    ASSERT_NE (set, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        // The capacity is 4, so kinds 10 to 13 are accepted and the fifth push, kind 14, is
        // refused.
        EXPECT_EQ (MeterQueuePush (set.get(), 1, 10 + i, -6.0f * i), i < 4);
        // 4800 samples at 48000 Hz are 0.1 s. Advancing after the push stamps the first event 0
        // and event i 0.1 * i.
        MeterQueueSetAdvanceClock (set.get(), 4800);
    }
    const std::vector<MeterEvent> events = readAll (set.get(), 1, 10);
    ASSERT_EQ (events.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (events[i].seconds, 0.1f * i);
        EXPECT_EQ (events[i].kind, 10 + i);
        EXPECT_EQ (events[i].value, -6.0f * i);
    }
    // The first read emptied queue 1, and nothing pushed there may appear in queue 0.
    EXPECT_TRUE (readAll (set.get(), 1, 10).empty());
    EXPECT_TRUE (readAll (set.get(), 0, 10).empty());
}

TEST (MeterQueueSet, ReadTakesAtMostTheAskedCountOldestFirst)
{
    SetPtr set (MeterQueueSetCreate (1000.0f, 1, 8));
    for (int i = 0; i < 6; ++i)
        MeterQueuePush (set.get(), 0, i, 0.0f);
    // Takes kinds 0 and 1, which leaves 2 to 5 for the larger read below.
    EXPECT_EQ (readAll (set.get(), 0, 2).size(), 2u);
    const std::vector<MeterEvent> rest = readAll (set.get(), 0, 100);
    ASSERT_EQ (rest.size(), 4u);
    EXPECT_EQ (rest[0].kind, 2);
    EXPECT_EQ (rest[3].kind, 5);
}

TEST (MeterQueueSet, RingWrapsAroundAndFreesRoomAsItIsRead)
{
    SetPtr set (MeterQueueSetCreate (1000.0f, 1, 3));
    int next = 0, expected = 0;
    // Two in and two out per round in a ring of three moves the wrap point from round to round.
    // Ten rounds must deliver kinds 0 to 19 in order.
    for (int round = 0; round < 10; ++round)
    {
        MeterQueuePush (set.get(), 0, next++, 0.0f);
        MeterQueuePush (set.get(), 0, next++, 0.0f);
        for (const MeterEvent& e : readAll (set.get(), 0, 2))
            EXPECT_EQ (e.kind, expected++);
    }
    EXPECT_EQ (expected, 20);
}

TEST (MeterQueueSet, InvalidReadsReturnNothing)
{
    SetPtr set (MeterQueueSetCreate (48000.0f, 2, 4));
    MeterQueuePush (set.get(), 0, 1, 0.0f);
    MeterQueuePush (set.get(), 1, 1, 0.0f);
    MeterEvent e[4];
    for (int queue : { -1, 2 })
    {
        // Starts above zero, so a result of 0 proves that the call wrote the count.
        int count = 4;
        MeterQueueRead (set.get(), queue, e, &count);
        EXPECT_EQ (count, 0) << "queue " << queue;
    }
    for (int asked : { 0, -3 })
    {
        int count = asked;
        MeterQueueRead (set.get(), 0, e, &count);
        EXPECT_EQ (count, 0);
    }
    // The refused reads must not have consumed the waiting event.
    EXPECT_EQ (readAll (set.get(), 0, 4).size(), 1u);
}

TEST (MeterQueueSet, ReadsWithoutACountOrABufferCopyNothing)
{
    SetPtr set (MeterQueueSetCreate (48000.0f, 1, 4));
    MeterQueuePush (set.get(), 0, 1, 0.0f);
    MeterEvent e[4];
    struct Case { MeterQueueSet* set; MeterEvent* events; bool withCount; };
    // Each case leaves out one thing: the count, the buffer, then the set.
    const Case cases[] = { { set.get(), e, false }, { set.get(), nullptr, true }, { nullptr, e, true } };
    for (const Case& c : cases)
    {
        int count = 4;
        MeterQueueRead (c.set, 0, c.events, c.withCount ? &count : nullptr);
        // Without a count pointer the call cannot reach the local variable, which keeps its 4.
        EXPECT_EQ (count, c.withCount ? 0 : 4);
    }
    EXPECT_EQ (readAll (set.get(), 0, 4).size(), 1u) << "the event is still there";
}

TEST (MeterQueueSet, PushToAQueueOutsideTheSetIsIgnored)
{
    SetPtr set (MeterQueueSetCreate (48000.0f, 2, 4));
    // Valid indices here are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE (MeterQueuePush (set.get(), 2, 1, 0.0f));
    EXPECT_FALSE (MeterQueuePush (set.get(), -1, 1, 0.0f));
    EXPECT_FALSE (MeterQueuePush (set.get(), 8, 1, 0.0f));
    EXPECT_TRUE (readAll (set.get(), 0, 4).empty());
    EXPECT_TRUE (readAll (set.get(), 1, 4).empty());
}

TEST (MeterQueueSet, ClockStampsAndReset)
{
    SetPtr set (MeterQueueSetCreate (44100.0f, 1, 4));
    MeterQueueSetAdvanceClock (set.get(), 44100 * 3);
    MeterQueuePush (set.get(), 0, 1, 0.0f);
    // The reset must not touch the stamp already stored: the first event stays at 3 s, and the
    // second gets 441 / 44100 = 0.01 s.
    MeterQueueSetResetClock (set.get());
    MeterQueueSetAdvanceClock (set.get(), 441);
    MeterQueuePush (set.get(), 0, 2, 0.0f);
    const std::vector<MeterEvent> events = readAll (set.get(), 0, 4);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_FLOAT_EQ (events[0].seconds, 3.0f);
    EXPECT_FLOAT_EQ (events[1].seconds, 0.01f);
}

TEST (MeterQueueSet, CreateCutsToEightQueuesAndRefusesBadArguments)
{
    SetPtr set (MeterQueueSetCreate (48000.0f, 12, 2));
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->queueCount, 8);
    // Index 7 is the last queue left after the cut from 12 to 8, and it must be usable.
    MeterQueuePush (set.get(), 7, 3, 0.0f);
    EXPECT_EQ (readAll (set.get(), 7, 2).size(), 1u);

    LogCapture log (VM_LOG_ERROR);
    EXPECT_EQ (MeterQueueSetCreate (0.0f, 1, 4), nullptr);
    EXPECT_EQ (MeterQueueSetCreate (48000.0f, 0, 4), nullptr);
    EXPECT_EQ (MeterQueueSetCreate (48000.0f, 1, 0), nullptr);
    // One error line for each of the three refused creations.
    EXPECT_EQ (log.Lines().size(), 3u);
    MeterQueueSetDelete (nullptr);
}

TEST (MeterQueue, StandAloneRing)
{
    MeterQueue* queue = MeterQueueCreate (2);
    ASSERT_NE (queue, nullptr);
    EXPECT_EQ (queue->itemSize, 12);
    MeterEvent e;
    EXPECT_FALSE (MeterQueuePop (queue, &e));
    EXPECT_TRUE (MeterQueueWrite (queue, { 1.0f, 1, 2.0f }));
    EXPECT_TRUE (MeterQueueWrite (queue, { 2.0f, 2, 3.0f }));
    // The ring holds two, so the third write fails and must leave the oldest event in place for
    // the pop below.
    EXPECT_FALSE (MeterQueueWrite (queue, { 3.0f, 3, 4.0f }));
    ASSERT_TRUE (MeterQueuePop (queue, &e));
    EXPECT_EQ (e.kind, 1);
    EXPECT_EQ (e.seconds, 1.0f);
    EXPECT_EQ (e.value, 2.0f);
    MeterQueueFree (queue);
    EXPECT_EQ (MeterQueueCreate (0), nullptr);
}

// The producer pushes a numbered sequence while the consumer reads it in
// bursts. Each event carries its number three ways, so a torn item shows as
// fields that disagree; the numbers must rise by one from event to event
// except where the producer found the queue full and dropped events.
TEST (MeterQueueThreads, ConsumerNeverSeesTornOrReorderedEvents)
{
    // Below 2^24, so a float holds each number exactly and the comparisons with kind need no
    // tolerance.
    constexpr int total = 200000;
    // At a rate of 1 with one tick per push, seconds equals the event's number.
    SetPtr set (MeterQueueSetCreate (1.0f, 1, 64));
    ASSERT_NE (set, nullptr);
    std::atomic<bool> done { false };
    std::atomic<int> dropped { 0 };

    std::thread producer ([&] {
        for (int i = 0; i < total; ++i)
        {
            if (!MeterQueuePush (set.get(), 0, i, (float) i))
                dropped.fetch_add (1);
            // Advances after a dropped event too, otherwise later stamps would fall behind their
            // numbers.
            MeterQueueSetAdvanceClock (set.get(), 1);
        }
        done.store (true);
    });

    int received = 0, torn = 0, reordered = 0, last = -1;
    MeterEvent burst[7];
    for (;;)
    {
        // Must be read before the queue. If done is already set and the read then finds nothing,
        // no event can follow; checked afterwards, events pushed in between could be missed.
        const bool finished = done.load();
        int count = 7;
        MeterQueueRead (set.get(), 0, burst, &count);
        for (int k = 0; k < count; ++k)
        {
            const MeterEvent& e = burst[k];
            if (e.value != (float) e.kind || e.seconds != (float) e.kind)
                ++torn;
            // Counts repeats and steps back. Gaps pass here and are settled by the sum at the end.
            if (e.kind <= last)
                ++reordered;
            last = e.kind;
            ++received;
        }
        if (finished && count == 0)
            break;
    }
    producer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (reordered, 0);
    // Every push was either received or counted as dropped, so a silent loss breaks the sum.
    EXPECT_EQ (received + dropped.load(), total);
}
