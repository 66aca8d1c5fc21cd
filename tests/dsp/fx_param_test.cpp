/*
 * Checks the FxParam cell, which carries a float from a posting thread to the audio thread.
 * FxParamPost leaves a number in pending and sets changed; FxParamApply later takes it, clamps it,
 * stores it in value and runs the callback if the value differs, provided the owner is ready.
 * FxParamSetNow writes value directly and leaves a waiting post alone. The callbacks here record
 * into globals, so these must be reset before each use. The last test drives the cells through
 * Fx::DoProcess while another thread posts.
 */
#include "dsp/FxParam.h"

#include "dsp/Fx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace
{
// An effect without signal processing; it only owns cells and counts the
// callbacks they get.
class OwnerFx : public Fx
{
public:
    OwnerFx() : Fx (44100.0f, 1, 1, "Owner") {}
    ~OwnerFx() override = default;

    void Process (const float* const*, float* const*, int64_t) override {}
    // While this returns false, FxParamApply leaves a post waiting in the cell.
    bool ReadyForParamChange() override { return ready.load (std::memory_order_relaxed); }

    std::atomic<bool> ready { true };
};

// Both vectors gain one entry per callback, so equal indexes belong to the same call.
struct CallbackLog
{
    std::vector<float> values;
    std::vector<Fx*> owners;
};
// Global because the callback signature has no user pointer through which a test could pass its
// own log.
CallbackLog gLog;

// Logs param->value rather than a passed number, which also proves that the cell holds the new
// value before the callback runs.
void logCallback (FxParam* param, Fx* owner)
{
    gLog.values.push_back (param->value);
    gLog.owners.push_back (owner);
}

class FxParamTest : public ::testing::Test
{
protected:
    // gLog outlives the fixture, so without this a test would see callbacks of the one before.
    void SetUp() override { gLog = CallbackLog(); }
    OwnerFx owner;
};
} // namespace

TEST_F (FxParamTest, InitFillsCellAndJoinsOwnerList)
{
    FxParam p;
    // The last argument is false, so the callback must stay silent although one is given. Pending
    // starts at the default with changed at 0, which means there is nothing to take.
    FxParamInit (&p, &owner, "Gain", -12.0f, 12.0f, 3.0f, logCallback, false);
    EXPECT_EQ (p.value, 3.0f);
    EXPECT_EQ (p.pending.load(), 3.0f);
    EXPECT_EQ (p.changed.load(), 0);
    EXPECT_EQ (p.reserved, 0);
    EXPECT_STREQ (p.name, "Gain");
    EXPECT_EQ (p.min, -12.0f);
    EXPECT_EQ (p.max, 12.0f);
    EXPECT_EQ (p.def, 3.0f);
    EXPECT_EQ (p.owner, &owner);
    EXPECT_EQ (owner.GetNumParams(), 1);
    EXPECT_EQ (owner.GetParam (0), &p);
    EXPECT_TRUE (gLog.values.empty());
}

TEST_F (FxParamTest, NotifyRunsCallbackOnce)
{
    FxParam withCallback, withoutCallback;
    // With true as last argument the callback runs inside FxParamInit. The second cell asks for
    // the same without having a callback, so the log still ends up with one entry.
    FxParamInit (&withCallback, &owner, nullptr, 0.0f, 1.0f, 0.5f, logCallback, true);
    FxParamInit (&withoutCallback, &owner, "x", 0.0f, 1.0f, 0.5f, nullptr, true);
    EXPECT_STREQ (withCallback.name, "");
    EXPECT_THAT (gLog.values, ElementsAre (0.5f));
    EXPECT_THAT (gLog.owners, ElementsAre (&owner));
}

TEST_F (FxParamTest, CellWithoutOwnerStaysOutOfLists)
{
    FxParam p;
    FxParamInit (&p, nullptr, "free", 0.0f, 1.0f, 0.0f, logCallback, true);
    EXPECT_EQ (owner.GetNumParams(), 0);
    FxParamPost (&p, 0.25f);
    EXPECT_TRUE (FxParamApply (&p));
    EXPECT_EQ (p.value, 0.25f);
    // One call comes from FxParamInit, the other from FxParamApply, and both pass on the null
    // owner.
    EXPECT_THAT (gLog.owners, ElementsAre (nullptr, nullptr));
}

TEST_F (FxParamTest, ListGrowsPastSixteenInOrder)
{
    // Sized once and not grown afterwards, because the owner keeps the addresses of the cells.
    std::vector<FxParam> cells (70);
    for (FxParam& p : cells)
        FxParamInit (&p, &owner, "p", 0.0f, 1.0f, 0.0f, nullptr, false);
    ASSERT_EQ (owner.GetNumParams(), 70);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ (owner.GetParam (i), &cells[(size_t) i]);
    EXPECT_EQ (owner.GetParam (70), nullptr);
    EXPECT_EQ (owner.GetParam (-1), nullptr);
}

TEST_F (FxParamTest, ApplyTakesLastPostOnce)
{
    FxParam p;
    FxParamInit (&p, &owner, "p", 0.0f, 10.0f, 0.0f, logCallback, false);
    EXPECT_FALSE (FxParamApply (&p));

    FxParamPost (&p, 2.0f);
    // There is one pending slot and no queue, so 8 replaces 2 and the callback does not see 2.
    FxParamPost (&p, 8.0f);
    EXPECT_EQ (p.changed.load(), 1);
    EXPECT_TRUE (FxParamApply (&p));
    EXPECT_FALSE (FxParamApply (&p));
    EXPECT_THAT (gLog.values, ElementsAre (8.0f));
    EXPECT_EQ (p.changed.load(), 0);
}

TEST_F (FxParamTest, ApplyWaitsForOwner)
{
    FxParam p;
    FxParamInit (&p, &owner, "p", 0.0f, 10.0f, 0.0f, logCallback, false);
    owner.ready = false;
    FxParamPost (&p, 4.0f);
    EXPECT_FALSE (FxParamApply (&p));
    EXPECT_EQ (p.value, 0.0f);
    // The flag stays set after the refused apply, which is what lets the later call still find the
    // 4.
    EXPECT_EQ (p.changed.load(), 1);

    owner.ready = true;
    EXPECT_TRUE (FxParamApply (&p));
    EXPECT_EQ (p.value, 4.0f);
}

TEST_F (FxParamTest, ApplyClampsAndSkipsUnchanged)
{
    // The callback field tells whether a callback is expected. Posting 1 onto the current 1 still
    // counts as taken, so FxParamApply returns true, but nothing changed and no callback runs.
    struct Case
    {
        float posted;
        float expected;
        bool callback;
    };
    // Current value 1 in a range of -2 .. 5.
    const Case cases[] = {
        { -9.0f, -2.0f, true },
        { 7.0f, 5.0f, true },
        { 2.5f, 2.5f, true },
        { 1.0f, 1.0f, false },
        { -std::numeric_limits<float>::infinity(), -2.0f, true },
        { std::numeric_limits<float>::infinity(), 5.0f, true },
    };
    for (const Case& c : cases)
    {
        // Log and cell are made anew for each case, as the table assumes a current value of 1.
        gLog = CallbackLog();
        FxParam p;
        FxParamInit (&p, nullptr, "p", -2.0f, 5.0f, 1.0f, logCallback, false);
        FxParamPost (&p, c.posted);
        EXPECT_TRUE (FxParamApply (&p)) << "posted " << c.posted;
        EXPECT_EQ (p.value, c.expected) << "posted " << c.posted;
        EXPECT_EQ (gLog.values.size(), c.callback ? 1u : 0u) << "posted " << c.posted;
    }
}

TEST_F (FxParamTest, NaNNeverReachesCell)
{
    FxParam p;
    FxParamInit (&p, &owner, "p", 0.0f, 10.0f, 3.0f, logCallback, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    FxParamPost (&p, nan);
    // FxParamPost itself drops the NaN, so the flag is not even raised.
    EXPECT_EQ (p.changed.load(), 0);
    EXPECT_FALSE (FxParamApply (&p));
    EXPECT_EQ (p.value, 3.0f);

    // A NaN after a good post leaves the good one pending.
    FxParamPost (&p, 6.0f);
    FxParamPost (&p, nan);
    EXPECT_TRUE (FxParamApply (&p));
    EXPECT_EQ (p.value, 6.0f);

    // Even a NaN that reached the pending value some other way is not taken.
    p.pending.store (nan);
    p.changed.store (1);
    // Taking a post and changing the value are separate: the result is true, yet the value stays 6
    // and no callback runs.
    EXPECT_TRUE (FxParamApply (&p));
    EXPECT_EQ (p.value, 6.0f);

    FxParamSetNow (&p, nan);
    EXPECT_EQ (p.value, 6.0f);
    EXPECT_THAT (gLog.values, ElementsAre (6.0f));
}

TEST_F (FxParamTest, SetNowClampsAndLeavesPendingAlone)
{
    FxParam p;
    FxParamInit (&p, &owner, "p", 0.0f, 10.0f, 1.0f, logCallback, false);
    FxParamPost (&p, 4.0f);

    FxParamSetNow (&p, 25.0f);
    EXPECT_EQ (p.value, 10.0f);
    // The cell already holds 10 after 25 was clamped, so this call adds nothing to the log.
    FxParamSetNow (&p, 10.0f);
    FxParamSetNow (&p, -1.0f);
    EXPECT_EQ (p.value, 0.0f);
    EXPECT_THAT (gLog.values, ElementsAre (10.0f, 0.0f));
    EXPECT_THAT (gLog.owners, ElementsAre (&owner, &owner));

    // The earlier post of 4 still waits, and the next FxParamApply would replace the 0 set here.
    EXPECT_EQ (p.pending.load(), 4.0f);
    EXPECT_EQ (p.changed.load(), 1);
}

TEST_F (FxParamTest, NaNCurrentValueCountsAsDifferent)
{
    FxParam p;
    // Less-than and greater-than are both false against NaN, so a change test built on them would
    // leave this cell stuck on NaN.
    FxParamInit (&p, nullptr, "p", 0.0f, 10.0f, std::numeric_limits<float>::quiet_NaN(), logCallback, false);
    FxParamPost (&p, 2.0f);
    EXPECT_TRUE (FxParamApply (&p));
    EXPECT_EQ (p.value, 2.0f);
    EXPECT_THAT (gLog.values, ElementsAre (2.0f));
}

namespace
{
// What the audio thread saw of one cell.
struct AppliedTrace
{
    int applied = 0;
    int torn = 0;
    int backwards = 0;
    float last = 0.0f;
};

// Written by the thread that calls DoProcess, here the test's own, while the poster touches just
// the cells. The counters therefore need no atomics.
AppliedTrace gTraces[3];

void traceCallback (FxParam* param, Fx*)
{
    // The first letter of the name picks the trace, a to 0 and c to 2, so cells using this
    // callback need names starting with a, b or c.
    AppliedTrace& t = gTraces[param->name[0] - 'a'];
    const float v = param->value;
    // Every posted value is a whole number; anything else is a torn read.
    if (v != std::floor (v) || v < 1.0f)
        ++t.torn;
    // Posts only rise and unchanged values cause no callback, so even an equal value counts as an
    // error.
    if (v <= t.last)
        ++t.backwards;
    t.last = v;
    ++t.applied;
}
} // namespace

TEST (FxParamThreads, PostsFromAnotherThreadArriveWholeAndLastWins)
{
    OwnerFx fx;
    FxParam cells[3];
    const char* names[3] = { "a", "b", "c" };
    for (int i = 0; i < 3; ++i)
    {
        gTraces[i] = AppliedTrace();
        // The limit of 1.0e7 lies above the 200000 posts, so clamping alters none, and floats hold
        // whole numbers of this size exactly.
        FxParamInit (&cells[i], &fx, names[i], 0.0f, 1.0e7f, 0.0f, traceCallback, false);
    }

    const int posts = 200000;
    std::atomic<bool> posting { true };

    std::thread poster ([&] {
        for (int k = 1; k <= posts; ++k)
            for (FxParam& cell : cells)
                FxParamPost (&cell, (float) k);
        posting.store (false);
    });

    std::vector<float> buffer (64, 0.0f);
    float* channel = buffer.data();
    int blocks = 0;
    while (posting.load())
    {
        // Every fourth block the owner is busy and values must wait.
        fx.ready.store (blocks % 4 != 3);
        fx.DoProcess (&channel, &channel, 64);
        ++blocks;
    }
    poster.join();
    // The loop may end on a busy block, before the last posts, or without running at all. One more
    // pass with a ready owner takes what is left.
    fx.ready.store (true);
    fx.DoProcess (&channel, &channel, 64);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (gTraces[i].torn, 0) << names[i];
        EXPECT_EQ (gTraces[i].backwards, 0) << names[i];
        // How many posts get replaced before being taken depends on thread timing, so only a lower
        // bound can be asked for.
        EXPECT_GE (gTraces[i].applied, 1) << names[i];
        EXPECT_EQ (cells[i].value, (float) posts) << names[i];
        EXPECT_EQ (cells[i].changed.load(), 0) << names[i];
    }
}
