/*
 * Drives an InterpFx subclass block by block and checks when queued commands run and where a ramp
 * segment starts and ends. SwitchProbe turns hook calls into text events and segment positions
 * into output values. A test posts to switchCell, calls Run and compares TakeEvents with the
 * expected sequence; the callback feeds begin and commit through RunOrQueue, and commit copies the
 * cell into state. A block has to run before a switch can ramp, since until then the effect is
 * inactive. The last test compares samples instead, over many block splits.
 */
#include "dsp/InterpFx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{
// A switchable probe in the pattern the engine's stages follow: the "Switch"
// cell queues Begin (starts a segment) and Commit (takes the new state).
// Steady samples are in + 100 * state; segment samples are
// in + 1000 + (their position in the segment), so the exact sample where a
// segment starts, ends and the commit lands shows in the output.
class SwitchProbe : public InterpFx
{
public:
    explicit SwitchProbe (int64_t interpLength = 441, int64_t blockSize = 0, int channels = 1)
        : InterpFx (44100.0f, channels, channels, "SwitchProbe")
    {
        if (blockSize > 0)
        {
            SetBlockSize (blockSize);
            SetFixedBlocks (true);
        }
        // The callback already fires in this call, so events and state are in use before the body
        // ends. The clear() below drops its entries and that of SetInterpLength, so a test's list
        // starts empty.
        FxParamInit (&switchCell, this, "Switch", 0.0f, 3.0f, 0.0f, switchChanged, true);
        SetInterpLength (interpLength);
        events.clear();
    }
    ~SwitchProbe() override = default;

    static void switchChanged (FxParam* param, Fx* owner)
    {
        auto* probe = static_cast<SwitchProbe*> (owner);
        probe->Log (std::string ("Callback") + (probe->IsActive() ? "" : " inactive"));
        // Begin has to go in ahead of commit: with the effect active, commit then waits behind the
        // segment that begin starts and lands on its end. Reversed, the new state would apply
        // before the ramp.
        probe->RunOrQueue (begin);
        probe->RunOrQueue (commit);
    }
    static void begin (InterpFx* fx)
    {
        auto* probe = static_cast<SwitchProbe*> (fx);
        probe->Log ("Begin");
        probe->StartInterp();
    }
    static void commit (InterpFx* fx)
    {
        auto* probe = static_cast<SwitchProbe*> (fx);
        probe->Log ("Commit");
        // The cell is read when the command runs, not when it is queued, so two queued commits
        // with no new value in between store the same state.
        probe->state = probe->switchCell.value;
    }

    void ProcessInterp (const float* const* in, float* const* out, int64_t n) override
    {
        Log ("Interp " + std::to_string (n));
        // GetSegmentLeft still counts the samples of this call, so the difference is the position
        // of its first sample. In the second block of a 441-sample segment cut at 256, left is 185
        // and first is 256, giving offsets 1256 to 1440.
        const int64_t first = GetInterpLength() - GetSegmentLeft();
        Write (in, out, n, [first] (int64_t i) { return 1000.0f + (float) (first + i); });
    }
    void ProcessSteady (const float* const* in, float* const* out, int64_t n) override
    {
        Log ("Steady " + std::to_string (n));
        const float level = 100.0f * state;
        Write (in, out, n, [level] (int64_t) { return level; });
    }
    void InterpStart() override { Log ("InterpStart"); }
    void InterpEnd() override { Log ("InterpEnd"); }
    void InterpLengthChanged (int64_t length) override { Log ("LengthChanged " + std::to_string (length)); }
    void SetActive (bool on) override { Log (on ? "SetActive 1" : "SetActive 0"); }
    void ClearState() override { Log ("ClearState"); }

    template <typename Offset>
    void Write (const float* const* in, float* const* out, int64_t n, Offset offset)
    {
        for (int c = 0; c < GetNumOut(); ++c)
            for (int64_t i = 0; i < n; ++i)
                out[c][i] = in[c][i] + offset (i);
    }

    void Log (const std::string& what) { events.push_back (what); }

    // One host block on a scratch buffer of zeros.
    void Run (int64_t n)
    {
        // A block of zero samples still gets one element, so data() gives a usable pointer. One
        // channel pointer is passed, so the probe must keep its default of one channel.
        std::vector<float> buffer ((size_t) (n > 0 ? n : 1), 0.0f);
        float* channel = buffer.data();
        DoProcess (&channel, &channel, n);
    }

    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> taken;
        taken.swap (events);
        return taken;
    }

    FxParam switchCell;
    float state = 0.0f;
    std::vector<std::string> events;
};

// Starts a switch 32 samples in and runs 100 samples into its segment, then
// queues a second switch behind it (queue: commit, begin, commit).
void switchThenQueueAnother (SwitchProbe& fx)
{
    // This block makes the effect active; without it the post below would switch at once. With a
    // length of 441, the next 100 samples leave 341 in the segment and the first commit at the
    // head of the queue.
    fx.Run (32);
    FxParamPost (&fx.switchCell, 1.0f);
    fx.Run (100);
    fx.RunOrQueue (SwitchProbe::begin);
    fx.RunOrQueue (SwitchProbe::commit);
    fx.TakeEvents();
}
} // namespace

TEST (InterpFx, ConstructionDefaults)
{
    struct Bare : InterpFx
    {
        Bare() : InterpFx (48000.0f, 2, 2, "Bare") {}
        void ProcessInterp (const float* const*, float* const*, int64_t) override {}
        void ProcessSteady (const float* const*, float* const*, int64_t) override {}
    } fx;
    EXPECT_EQ (fx.GetInterpLength(), 0);
    EXPECT_EQ (fx.GetInterpReciprocal(), 0.0f);
    EXPECT_EQ (fx.GetSegmentLeft(), 0);
    EXPECT_EQ (fx.GetNumQueued(), 0);
    EXPECT_FALSE (fx.IsActive());
    EXPECT_TRUE (fx.ReadyForParamChange());
    EXPECT_STREQ (fx.GetName(), "Bare");
}

TEST (InterpFx, SetInterpLengthAlwaysNotifies)
{
    SwitchProbe fx;
    // The repeated 480 shows that an unchanged length notifies again. The -3 is raised to 0, and a
    // length of 0 gives reciprocal 0 instead of a division by zero.
    const int64_t lengths[] = { 480, 480, 0, -3 };
    const float reciprocals[] = { 1.0f / 480.0f, 1.0f / 480.0f, 0.0f, 0.0f };
    for (int i = 0; i < 4; ++i)
    {
        fx.SetInterpLength (lengths[i]);
        EXPECT_EQ (fx.GetInterpReciprocal(), reciprocals[i]);
        EXPECT_GE (fx.GetInterpLength(), 0);
    }
    EXPECT_THAT (fx.events, ElementsAre ("LengthChanged 480", "LengthChanged 480", "LengthChanged 0", "LengthChanged 0"));
}

TEST (InterpFx, CallbacksBeforeFirstBlockActAtOnce)
{
    // At construction (notify) and in the first block the effect is inactive:
    // both commands run inside the callback and no segment starts.
    SwitchProbe fx;
    FxParamPost (&fx.switchCell, 2.0f);
    fx.Run (256);
    // SetActive comes after the callback, which is why the callback still sees an inactive effect
    // and both commands skip the queue.
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Callback inactive", "Begin", "Commit", "SetActive 1", "Steady 256"));
    EXPECT_EQ (fx.state, 2.0f);
    EXPECT_EQ (fx.GetSegmentLeft(), 0);
    EXPECT_EQ (fx.GetNumQueued(), 0);
}

TEST (InterpFx, SegmentSpansHostBlocksAndCommitLandsOnItsEnd)
{
    SwitchProbe fx (441);
    fx.Run (256);
    fx.TakeEvents();

    FxParamPost (&fx.switchCell, 1.0f);
    fx.Run (256);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Callback", "Begin", "InterpStart", "Interp 256"));
    EXPECT_EQ (fx.GetSegmentLeft(), 185);
    EXPECT_FALSE (fx.ReadyForParamChange());

    // A value posted during the segment waits for it and for the queue.
    FxParamPost (&fx.switchCell, 3.0f);
    fx.Run (256);
    // The host block is split at the segment's end: 441 - 256 = 185 ramp samples, then the commit,
    // then 256 - 185 = 71 steady samples that already use the new state.
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Interp 185", "InterpEnd", "Commit", "Steady 71"));
    EXPECT_EQ (fx.state, 1.0f);
    EXPECT_EQ (fx.switchCell.value, 1.0f);
    EXPECT_TRUE (fx.ReadyForParamChange());

    fx.Run (256);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Callback", "Begin", "InterpStart", "Interp 256"));
    EXPECT_EQ (fx.switchCell.value, 3.0f);
}

TEST (InterpFx, QueueLeftAtBlockEndRunsFirstInNextBlock)
{
    // The segment ends exactly at the end of a host block: the commit still
    // waits in the queue, runs before the next block's samples, and values
    // posted meanwhile wait one more block.
    SwitchProbe fx (441);
    fx.Run (64);
    FxParamPost (&fx.switchCell, 1.0f);
    fx.Run (441);
    fx.TakeEvents();
    // 64 samples ran first, so the 441-sample block holds the segment exactly. InterpEnd has
    // already fired in it, which is why the next block's events start with Commit.
    EXPECT_EQ (fx.GetSegmentLeft(), 0);
    EXPECT_EQ (fx.GetNumQueued(), 1);
    EXPECT_FALSE (fx.ReadyForParamChange());

    FxParamPost (&fx.switchCell, 2.0f);
    fx.Run (100);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Commit", "Steady 100"));
    EXPECT_EQ (fx.switchCell.value, 1.0f);

    fx.Run (100);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Callback", "Begin", "InterpStart", "Interp 100"));
}

TEST (InterpFx, QueuedSwitchesFollowEachOtherWithoutGap)
{
    SwitchProbe fx (441);
    switchThenQueueAnother (fx);

    fx.Run (400);
    // 400 - 341 = 59 samples are left when the first segment ends, so the second one begins inside
    // the same block with no steady call between. Its other 441 - 59 = 382 samples open the next
    // block, leaving 18.
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Interp 341", "InterpEnd", "Commit", "Begin", "InterpStart", "Interp 59"));
    fx.Run (400);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Interp 382", "InterpEnd", "Commit", "Steady 18"));
}

TEST (InterpFx, EmptyHostBlockLeavesQueueForLater)
{
    SwitchProbe fx (441);
    fx.Run (16);
    fx.TakeEvents();
    FxParamPost (&fx.switchCell, 1.0f);
    // An empty block takes the posted value and runs the callback, yet drains no command: begin
    // and commit both wait for a block with samples.
    fx.Run (0);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Callback"));
    EXPECT_EQ (fx.GetNumQueued(), 2);
    fx.Run (10);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Begin", "InterpStart", "Interp 10"));
}

TEST (InterpFx, StartInterpAndRunOrQueueNeedActiveAndAllowed)
{
    SwitchProbe fx (441);
    fx.StartInterp();
    EXPECT_EQ (fx.GetSegmentLeft(), 0);

    fx.Run (8);
    fx.SetInterpAllowed (false);
    fx.StartInterp();
    EXPECT_EQ (fx.GetSegmentLeft(), 0);
    fx.TakeEvents();
    fx.RunOrQueue (SwitchProbe::commit);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Commit"));
    EXPECT_EQ (fx.GetNumQueued(), 0);

    fx.SetInterpAllowed (true);
    // Active and allowed are enough to queue a command; no segment has to be running.
    fx.RunOrQueue (SwitchProbe::commit);
    EXPECT_THAT (fx.events, IsEmpty());
    EXPECT_EQ (fx.GetNumQueued(), 1);
    fx.StartInterp();
    EXPECT_EQ (fx.GetSegmentLeft(), 441);
}

TEST (InterpFx, ResetMidSegmentEndsItAndRunsQueue)
{
    SwitchProbe fx (441);
    switchThenQueueAnother (fx);
    ASSERT_EQ (fx.GetSegmentLeft(), 341);
    ASSERT_EQ (fx.GetNumQueued(), 3);

    // The cut segment gets its InterpEnd first, then the three commands run in their queued order.
    // Turning inactive and clearing the state come after them.
    fx.Reset();
    // Begin's StartInterp starts nothing inside Reset.
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("InterpEnd", "Commit", "Begin", "Commit", "SetActive 0", "ClearState"));
    EXPECT_EQ (fx.GetSegmentLeft(), 0);
    EXPECT_EQ (fx.GetNumQueued(), 0);
    EXPECT_FALSE (fx.IsActive());
    EXPECT_TRUE (fx.IsInterpAllowed());
    EXPECT_TRUE (fx.ReadyForParamChange());
    EXPECT_EQ (fx.state, 1.0f);

    // After Reset the next block starts like the first.
    FxParamPost (&fx.switchCell, 2.0f);
    fx.Run (50);
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("Callback inactive", "Begin", "Commit", "SetActive 1", "Steady 50"));
}

TEST (InterpFx, ResetWithQueueOnlyStillEnds)
{
    SwitchProbe fx (441);
    fx.Run (8);
    FxParamPost (&fx.switchCell, 1.0f);
    // The empty block leaves begin and commit queued with no segment started, so the InterpEnd
    // expected from Reset has no InterpStart before it.
    fx.Run (0);
    fx.TakeEvents();

    fx.Reset();
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("InterpEnd", "Begin", "Commit", "SetActive 0", "ClearState"));
    EXPECT_EQ (fx.GetSegmentLeft(), 0);

    // A steady effect resets without InterpEnd.
    fx.Run (8);
    fx.TakeEvents();
    fx.Reset();
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("SetActive 0", "ClearState"));
}

TEST (InterpFx, ResetKeepsInterpNotAllowed)
{
    SwitchProbe fx (441);
    fx.Run (8);
    FxParamPost (&fx.switchCell, 1.0f);
    fx.Run (8);
    fx.SetInterpAllowed (false);
    fx.Reset();
    EXPECT_FALSE (fx.IsInterpAllowed());
}

TEST (InterpFx, FixedBlocksCutSegmentsWithoutMovingThem)
{
    // A 441-sample segment inside 256-sample internal blocks.
    SwitchProbe fx (441, 256);
    fx.Run (100);
    FxParamPost (&fx.switchCell, 1.0f);
    fx.Run (600);
    // 100 samples of the first internal block are used, so the ramp gets 256 - 100 = 156 there,
    // then a full 256, then 441 - 412 = 29. The rest of the 600 is 159 steady samples.
    EXPECT_THAT (fx.TakeEvents(), ElementsAre ("SetActive 1", "Steady 100", "Callback", "Begin", "InterpStart", "Interp 156", "Interp 256",
                                               "Interp 29", "InterpEnd", "Commit", "Steady 159"));
}

namespace
{
// One way to feed the signal: pattern is repeated as often as needed, and blockSize 0 means no
// fixed internal blocks. A pattern needs at least one non-zero entry, or runSplit would never
// finish.
struct SplitCase
{
    const char* name;
    std::vector<int64_t> pattern;
    int64_t blockSize;
};

// Host blocks cut by the pattern, and also at each switch time, where the
// switch value is posted.
std::vector<float> runSplit (const SplitCase& split, int64_t total, const std::vector<int64_t>& switchTimes)
{
    SwitchProbe fx (441, split.blockSize);
    // Output starts at -1, which no expected sample equals, so a sample left unwritten shows as a
    // mismatch.
    std::vector<float> in ((size_t) total), out ((size_t) total, -1.0f);
    for (int64_t k = 0; k < total; ++k)
        in[(size_t) k] = (float) (k % 5);

    int64_t done = 0;
    size_t step = 0;
    size_t nextSwitch = 0;
    while (done < total)
    {
        // Posted before the block that starts at this time, since values are taken at block
        // starts. Advancing nextSwitch keeps a following empty block from posting it again. For
        // four switches the values run 1, 2, 3, 1.
        if (nextSwitch < switchTimes.size() && switchTimes[nextSwitch] == done)
        {
            FxParamPost (&fx.switchCell, (float) (nextSwitch % 3 + 1));
            ++nextSwitch;
        }
        int64_t n = split.pattern[step++ % split.pattern.size()];
        n = std::min (n, total - done);
        // Ends the block at the next switch time; a longer one would carry done past it, and the
        // equality test above would never match again.
        if (nextSwitch < switchTimes.size())
            n = std::min (n, switchTimes[nextSwitch] - done);
        const float* inPtr = in.data() + done;
        float* outPtr = out.data() + done;
        fx.DoProcess (&inPtr, &outPtr, n);
        done += n;
    }
    return out;
}
} // namespace

TEST (InterpFx, OutputIndependentOfHostBlockSplit)
{
    const int64_t total = 3 * 4096;
    // Switches at the very start (immediate), then two that ramp.
    const std::vector<int64_t> switchTimes = { 0, 1000, 5000, 9000 };

    // The switch at 0 acts at once (value 1); switch s at time T ramps over
    // [T, T + 441) and then holds its value s % 3 + 1.
    std::vector<float> expected ((size_t) total);
    for (int64_t k = 0; k < total; ++k)
    {
        float offset = 100.0f;
        // Later switches overwrite earlier ones, so the last one reached decides. The times lie
        // more than 441 samples apart, so one ramp ends before the next starts. At k = 1100 the
        // offset is 1100, and from 1441 it is 200.
        for (size_t s = 1; s < switchTimes.size(); ++s)
        {
            if (k >= switchTimes[s] + 441)
                offset = 100.0f * (float) (s % 3 + 1);
            else if (k >= switchTimes[s])
                offset = 1000.0f + (float) (k - switchTimes[s]);
        }
        expected[(size_t) k] = (float) (k % 5) + offset;
    }

    const SplitCase splits[] = {
        { "1", { 1 }, 0 },
        { "37", { 37 }, 0 },
        { "256", { 256 }, 0 },
        { "4096", { 4096 }, 0 },
        { "mixed with empty blocks", { 300, 0, 1, 700, 0, 4096 }, 0 },
        { "37 in internal blocks of 256", { 37 }, 256 },
        { "4096 in internal blocks of 256", { 4096 }, 256 },
        { "1 in internal blocks of 100", { 1 }, 100 },
    };
    // Exact comparison works because inputs and offsets are small whole numbers, which float holds
    // without rounding.
    for (const SplitCase& split : splits)
        EXPECT_THAT (runSplit (split, total, switchTimes), ElementsAreArray (expected)) << "split " << split.name;
}
