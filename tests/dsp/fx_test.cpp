/*
 * Checks the Fx base class through a subclass that logs the virtual calls it receives. DoProcess
 * is the way in: it applies waiting parameters, activates the effect if needed and then passes the
 * host block to Process, whole or cut into pieces at internal block borders. The tests compare the
 * order of the logged calls, the piece sizes and marked output samples. Parameters must arrive
 * before SetActive, and SetActive before Process.
 */
#include "dsp/Fx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{
// An effect that records every call it gets, with the absolute sample index
// (samples processed so far) where it happened. Process writes
// in + 10000 * (internal blocks started) + (samples since the last
// BlockStart), so misaligned blocks or stale pointers show in the output.
class ProbeFx : public Fx
{
public:
    ProbeFx (int numIn = 1, int numOut = 1, const char* name = "Probe")
        : Fx (48000.0f, numIn, numOut, name)
    {
    }
    ~ProbeFx() override = default;

    // With aligned true, the internal blocks run on across host blocks; with false, they begin
    // anew in each. The base setter has the opposite sense, hence the negation.
    void UseFixedBlocks (int64_t size, bool aligned)
    {
        SetBlockSize (size);
        SetFixedBlocks (true);
        SetNoBlockAlignment (! aligned);
    }
    void UsePostProcess() { SetPostProcess (true); }

    void Process (const float* const* in, float* const* out, int64_t n) override
    {
        Log ("Process " + std::to_string (n));
        pieces.push_back (n);
        for (int64_t i = 0; i < n; ++i)
        {
            // Channels are the inner loop, so all channels of one sample get the same mark before
            // sinceBlockStart moves on.
            for (int c = 0; c < GetNumOut(); ++c)
            {
                // A channel without an input counts as silence, which lets the probe have more
                // outputs than inputs.
                const float x = (c < NumInputPointers() && in[c] != nullptr) ? in[c][i] : 0.0f;
                if (out[c] != nullptr)
                    out[c][i] = x + 10000.0f * (float) blocksStarted + (float) sinceBlockStart;
            }
            // With blocks of 256, sample 300 is number 44 of the second block and comes out as in
            // + 20044.
            ++sinceBlockStart;
        }
        // Moved on after the piece is done, so BlockStart logs the index of the first sample of
        // its block.
        clock += n;
    }
    void PostProcess (const float* const*, float* const*, int64_t n) override { Log ("PostProcess " + std::to_string (n)); }
    void BlockStart() override
    {
        Log ("BlockStart@" + std::to_string (clock));
        blockStarts.push_back (clock);
        ++blocksStarted;
        sinceBlockStart = 0;
    }
    void SetActive (bool on) override { Log (on ? "SetActive 1" : "SetActive 0"); }
    void ClearState() override
    {
        Log ("ClearState");
        // The base version still runs, so the override adds a log entry without replacing the base
        // behaviour.
        Fx::ClearState();
    }
    void ClearBuffers() override { Log ("ClearBuffers"); }
    void NumSideChainChanged() override { Log ("NumSideChainChanged " + std::to_string (GetNumSc())); }
    // A plain bool is enough here, as these tests set it and call DoProcess on one thread.
    bool ReadyForParamChange() override { return ready; }

    void Log (const std::string& what) { events.push_back (what); }

    std::vector<std::string> events;
    // Sizes passed to Process, in call order; for fixed blocks they show where a host block was
    // cut.
    std::vector<int64_t> pieces;
    std::vector<int64_t> blockStarts;
    int64_t clock = 0;
    int blocksStarted = 0;
    int64_t sinceBlockStart = 0;
    bool ready = true;
};

// The cast requires that the owner is a ProbeFx, so a cell without owner must not use this
// callback. The text gains "inactive" while the effect is not yet active, which makes the order of
// parameters and activation visible, as in "cb a 2 inactive".
void recordingCallback (FxParam* param, Fx* owner)
{
    auto* probe = static_cast<ProbeFx*> (owner);
    char text[64];
    snprintf (text, sizeof (text), "cb %s %g%s", param->name, param->value, probe->IsActive() ? "" : " inactive");
    probe->Log (text);
}

// Runs one channel in place: input and output are the same pointer, and the buffer must hold at
// least n samples.
void runBlock (Fx& fx, std::vector<float>& buffer, int64_t n)
{
    float* channel = buffer.data();
    fx.DoProcess (&channel, &channel, n);
}
} // namespace

TEST (Fx, ConstructionDefaults)
{
    ProbeFx fx (2, 3, "Probe");
    EXPECT_EQ (fx.GetSampleRate(), 48000.0f);
    EXPECT_EQ (fx.GetNumIn(), 2);
    EXPECT_EQ (fx.GetNumOut(), 3);
    EXPECT_EQ (fx.GetNumSc(), 0);
    EXPECT_STREQ (fx.GetName(), "Probe");
    EXPECT_FALSE (fx.IsActive());
    EXPECT_TRUE (fx.IsInterpAllowed());
    EXPECT_FALSE (fx.UsesFixedBlocks());
    EXPECT_EQ (fx.GetBlockSize(), 0);
    EXPECT_EQ (fx.GetBlockPosition(), 0);
    EXPECT_EQ (fx.GetNumParams(), 0);
    EXPECT_EQ (fx.GetParam (0), nullptr);
    EXPECT_TRUE (fx.events.empty());
}

TEST (Fx, ChannelCountsClampedAndNullNameEmpty)
{
    ProbeFx wide (9, 17, nullptr);
    EXPECT_EQ (wide.GetNumIn(), FX_MAX_CHANNELS);
    EXPECT_EQ (wide.GetNumOut(), FX_MAX_CHANNELS);
    EXPECT_STREQ (wide.GetName(), "");

    ProbeFx negative (-1, -5);
    EXPECT_EQ (negative.GetNumIn(), 0);
    EXPECT_EQ (negative.GetNumOut(), 0);
}

TEST (Fx, SideChainNeverPushesInputsPastFour)
{
    struct Case
    {
        int numIn, requested, expected;
    };
    // The side chain gets what the main inputs leave of four: 2 inputs cut a request of 3 to 2,
    // and 4 inputs leave 0. A negative request counts as 0.
    const Case cases[] = { { 2, 0, 0 }, { 2, 2, 2 }, { 2, 3, 2 }, { 1, 3, 3 }, { 4, 1, 0 }, { 0, 4, 4 }, { 0, 9, 4 }, { 2, -1, 0 } };
    for (const Case& c : cases)
    {
        ProbeFx fx (c.numIn, 1);
        fx.SetNumSideChain (c.requested);
        EXPECT_EQ (fx.GetNumSc(), c.expected) << "numIn " << c.numIn << " requested " << c.requested;
        EXPECT_LE (fx.GetNumIn() + fx.GetNumSc(), FX_MAX_CHANNELS);
        // The text is built inside the hook from GetNumSc, so the new count must be stored before
        // the hook is called. The first case shows that it is called even when the count stays 0.
        EXPECT_THAT (fx.events, ElementsAre ("NumSideChainChanged " + std::to_string (c.expected)));
    }
}

TEST (Fx, BlockSizeIsAtLeastOne)
{
    ProbeFx fx;
    const int64_t requested[] = { 512, 1, 0, -7 };
    // Sizes of 0 and -7 become 1, because a block without samples could not move processing
    // forward.
    const int64_t expected[] = { 512, 1, 1, 1 };
    for (int i = 0; i < 4; ++i)
    {
        fx.SetBlockSize (requested[i]);
        EXPECT_EQ (fx.GetBlockSize(), expected[i]);
    }
}

TEST (Fx, SetInterpAllowedReturnsPrevious)
{
    ProbeFx fx;
    EXPECT_TRUE (fx.SetInterpAllowed (false));
    EXPECT_FALSE (fx.IsInterpAllowed());
    // Setting the same value again returns it; the call after that still returns false, the state
    // before its own change.
    EXPECT_FALSE (fx.SetInterpAllowed (false));
    EXPECT_FALSE (fx.SetInterpAllowed (true));
    EXPECT_TRUE (fx.IsInterpAllowed());
}

TEST (Fx, FirstBlockAppliesParamsThenActivates)
{
    ProbeFx fx;
    FxParam a, b;
    FxParamInit (&a, &fx, "a", 0.0f, 10.0f, 1.0f, recordingCallback, false);
    FxParamInit (&b, &fx, "b", 0.0f, 10.0f, 1.0f, recordingCallback, false);
    // Posted in the reverse of the declaration order, so that the log can tell the two orders
    // apart.
    FxParamPost (&b, 3.0f);
    FxParamPost (&a, 2.0f);

    std::vector<float> buffer (64, 0.0f);
    runBlock (fx, buffer, 64);

    // List order, not post order; both before the effect becomes active.
    EXPECT_THAT (fx.events, ElementsAre ("cb a 2 inactive", "cb b 3 inactive", "SetActive 1", "Process 64"));
    EXPECT_TRUE (fx.IsActive());

    // The second block must show neither callbacks nor SetActive, since nothing was posted and the
    // effect is active already.
    fx.events.clear();
    runBlock (fx, buffer, 64);
    EXPECT_THAT (fx.events, ElementsAre ("Process 64"));
}

TEST (Fx, PostedTwiceAppliedOnceWithSecondValue)
{
    ProbeFx fx;
    FxParam p;
    FxParamInit (&p, &fx, "p", 0.0f, 10.0f, 0.0f, recordingCallback, false);
    std::vector<float> buffer (16, 0.0f);
    // This block activates the effect beforehand, so the log below holds neither SetActive nor the
    // word inactive.
    runBlock (fx, buffer, 16);

    fx.events.clear();
    FxParamPost (&p, 4.0f);
    FxParamPost (&p, 7.0f);
    runBlock (fx, buffer, 16);
    // A second block without a new post shows that 7 is not applied again.
    runBlock (fx, buffer, 16);
    EXPECT_THAT (fx.events, ElementsAre ("cb p 7", "Process 16", "Process 16"));
    EXPECT_EQ (p.value, 7.0f);
}

TEST (Fx, ValuesWaitWhileNotReady)
{
    ProbeFx fx;
    FxParam p;
    FxParamInit (&p, &fx, "p", 0.0f, 10.0f, 0.0f, recordingCallback, false);
    std::vector<float> buffer (16, 0.0f);

    fx.ready = false;
    FxParamPost (&p, 5.0f);
    // Processing and activation go on while the value waits. That is why the callback further down
    // runs on an effect that is already active.
    runBlock (fx, buffer, 16);
    // Replaces the waiting 5, which no callback will report.
    FxParamPost (&p, 6.0f);
    runBlock (fx, buffer, 16);
    EXPECT_EQ (p.value, 0.0f);
    EXPECT_EQ (p.changed.load(), 1);

    fx.ready = true;
    fx.events.clear();
    runBlock (fx, buffer, 16);
    EXPECT_THAT (fx.events, ElementsAre ("cb p 6", "Process 16"));
    EXPECT_EQ (p.changed.load(), 0);
}

TEST (Fx, PendingValuesClampedWhenTaken)
{
    struct Case
    {
        float posted, expected;
    };
    // The last two cases post the limits themselves, which belong to the range and pass unchanged.
    const Case cases[] = { { -3.0f, -1.0f }, { 9.0f, 2.0f }, { 1.5f, 1.5f }, { -1.0f, -1.0f }, { 2.0f, 2.0f } };
    for (const Case& c : cases)
    {
        ProbeFx fx;
        FxParam p;
        FxParamInit (&p, &fx, "p", -1.0f, 2.0f, 0.0f, recordingCallback, false);
        FxParamPost (&p, c.posted);
        std::vector<float> buffer (4, 0.0f);
        runBlock (fx, buffer, 4);
        EXPECT_EQ (p.value, c.expected) << "posted " << c.posted;
    }
}

TEST (Fx, CallbackMayAddCells)
{
    // A callback that declares another cell: the new one is visited in the
    // same pass because the count is read again.
    struct Growing : ProbeFx
    {
        FxParam first, second;
    } fx;
    FxParamInit (&fx.first, &fx, "first", 0.0f, 1.0f, 0.0f,
                 [] (FxParam*, Fx* owner) {
                     // A lambda without captures converts to the plain function pointer that
                     // FxParamInit takes, so the probe has to be reached through owner.
                     auto* g = static_cast<Growing*> (owner);
                     FxParamInit (&g->second, g, "second", 0.0f, 1.0f, 0.0f, recordingCallback, false);
                     // Posted during the pass over the list, so a count read just once at its
                     // start would miss it and leave second at 0 after the block.
                     FxParamPost (&g->second, 1.0f);
                 },
                 false);
    FxParamPost (&fx.first, 1.0f);
    std::vector<float> buffer (4, 0.0f);
    runBlock (fx, buffer, 4);
    EXPECT_EQ (fx.GetNumParams(), 2);
    EXPECT_EQ (fx.second.value, 1.0f);
}

TEST (Fx, VariableBlocksGetWholeHostBlock)
{
    ProbeFx fx;
    std::vector<float> buffer (300, 0.0f);
    runBlock (fx, buffer, 300);
    // With variable blocks an empty host block still reaches Process with 0 samples, unlike in
    // fixed mode.
    runBlock (fx, buffer, 0);
    EXPECT_THAT (fx.events, ElementsAre ("SetActive 1", "Process 300", "Process 0"));
}

TEST (Fx, PostProcessFollowsEveryPiece)
{
    ProbeFx plain;
    plain.UsePostProcess();
    std::vector<float> buffer (300, 0.0f);
    runBlock (plain, buffer, 100);
    EXPECT_THAT (plain.events, ElementsAre ("SetActive 1", "Process 100", "PostProcess 100"));

    ProbeFx fixed;
    fixed.UsePostProcess();
    fixed.UseFixedBlocks (64, true);
    runBlock (fixed, buffer, 100);
    // The 100 samples become 64 + 36. PostProcess comes before the next BlockStart and gets the
    // same length as the Process call it follows, even for the unfinished second block.
    EXPECT_THAT (fixed.events, ElementsAre ("SetActive 1", "BlockStart@0", "Process 64", "PostProcess 64",
                                            "BlockStart@64", "Process 36", "PostProcess 36"));
}

TEST (Fx, AlignedFixedBlocksAcrossHostBlocks)
{
    ProbeFx fx;
    fx.UseFixedBlocks (512, true);
    std::vector<float> buffer (200, 0.0f);
    for (int i = 0; i < 8; ++i)
        runBlock (fx, buffer, 200);

    // After two host blocks the position is 400, so the third is cut at 512 into 112 + 88. The
    // sixth starts at 488 and gives 24 + 176, the eighth starts at 376 and gives 136 + 64.
    EXPECT_THAT (fx.pieces, ElementsAre (200, 200, 112, 88, 200, 200, 24, 176, 200, 136, 64));
    EXPECT_THAT (fx.blockStarts, ElementsAre (0, 512, 1024, 1536));
    // 1600 samples are three full blocks of 512 and 64 samples of a fourth.
    EXPECT_EQ (fx.GetBlockPosition(), 1600 % 512);
}

TEST (Fx, UnalignedFixedBlocksStartAfreshEachHostBlock)
{
    ProbeFx fx;
    fx.UseFixedBlocks (512, false);
    std::vector<float> buffer (1100, 0.0f);
    for (int i = 0; i < 3; ++i)
        runBlock (fx, buffer, 200);
    runBlock (fx, buffer, 1100);

    // The three short host blocks stay whole although together they pass 512, because the position
    // does not carry over. The last one is cut into 512 + 512 + 76.
    EXPECT_THAT (fx.pieces, ElementsAre (200, 200, 200, 512, 512, 76));
    // Without alignment BlockStart is not called, so an effect in this mode cannot rely on it.
    EXPECT_TRUE (fx.blockStarts.empty());
    EXPECT_EQ (fx.GetBlockPosition(), 0);
}

TEST (Fx, EmptyHostBlockInFixedModeOnlyAppliesAndActivates)
{
    ProbeFx fx;
    fx.UseFixedBlocks (256, true);
    FxParam p;
    FxParamInit (&p, &fx, "p", 0.0f, 1.0f, 0.0f, recordingCallback, false);
    FxParamPost (&p, 1.0f);

    // Null channel arrays are accepted since there are no samples to read. The parameter and the
    // activation must still get through, but Process is not called.
    fx.DoProcess (nullptr, nullptr, 0);
    EXPECT_THAT (fx.events, ElementsAre ("cb p 1 inactive", "SetActive 1"));
    EXPECT_TRUE (fx.IsActive());

    // A negative count is an empty block too.
    fx.events.clear();
    fx.DoProcess (nullptr, nullptr, -5);
    EXPECT_TRUE (fx.events.empty());
}

TEST (Fx, ShorterBlockSizeKeepsPositionInside)
{
    ProbeFx fx;
    fx.UseFixedBlocks (512, true);
    std::vector<float> buffer (300, 0.0f);
    runBlock (fx, buffer, 300);
    // The position is 300 at this point, outside the new size. Left there, the rest of the block
    // would come out as 256 - 300 = -44 samples, which the check on the pieces would catch.
    fx.SetBlockSize (256);
    EXPECT_LT (fx.GetBlockPosition(), fx.GetBlockSize());
    runBlock (fx, buffer, 300);
    for (int64_t piece : fx.pieces)
        EXPECT_GT (piece, 0);
}

TEST (Fx, UnsetBlockSizeRunsSingleSamples)
{
    struct RawFixed : ProbeFx
    {
        // Turns on fixed blocks without a SetBlockSize call, so the size is still the initial 0
        // and has to act like 1.
        RawFixed() { SetFixedBlocks (true); }
    } fx;
    std::vector<float> buffer (5, 0.0f);
    runBlock (fx, buffer, 5);
    EXPECT_THAT (fx.pieces, ElementsAre (1, 1, 1, 1, 1));
}

TEST (Fx, ResetDeactivatesAndClears)
{
    ProbeFx fx;
    FxParam p;
    FxParamInit (&p, &fx, "p", 0.0f, 1.0f, 0.0f, recordingCallback, false);
    std::vector<float> buffer (8, 0.0f);
    runBlock (fx, buffer, 8);

    fx.events.clear();
    fx.Reset();
    EXPECT_FALSE (fx.IsActive());
    // Deactivation comes first, then the state and the buffers are cleared.
    EXPECT_THAT (fx.events, ElementsAre ("SetActive 0", "ClearState", "ClearBuffers"));

    // The next block starts like the first: callbacks see an inactive effect.
    fx.events.clear();
    FxParamPost (&p, 1.0f);
    runBlock (fx, buffer, 8);
    EXPECT_THAT (fx.events, ElementsAre ("cb p 1 inactive", "SetActive 1", "Process 8"));
}

namespace
{
// One way of cutting the same input into host blocks. The name appears in the failure message.
struct SplitCase
{
    const char* name;
    std::vector<int64_t> pattern;   // host block sizes, repeated until the run ends
    int channels;
    // When true, input and output pointers are the same, so the input is overwritten as the run
    // goes on.
    bool inPlace;
};

// Runs total samples through a fixed-block probe in host blocks cut by the
// pattern; returns the outputs of every channel one after another.
std::vector<float> runSplit (const SplitCase& split, int64_t total, int64_t blockSize)
{
    const int channels = split.channels;
    ProbeFx fx (channels, channels);
    fx.UseFixedBlocks (blockSize, true);

    std::vector<std::vector<float>> in (channels, std::vector<float> ((size_t) total));
    // Filled with -1, which no expected output equals, so a sample left unwritten shows up.
    std::vector<std::vector<float>> out (channels, std::vector<float> ((size_t) total, -1.0f));
    // Small whole numbers from 0 to 10. The c * 3 shifts the sequence between channels, so swapped
    // channels do not go unnoticed.
    for (int c = 0; c < channels; ++c)
        for (int64_t k = 0; k < total; ++k)
            in[c][(size_t) k] = (float) ((k * 7 + c * 3) % 11);
    if (split.inPlace)
        out = in;

    int64_t done = 0;
    size_t step = 0;
    while (done < total)
    {
        // Entries of 0 move the step on but not done, so a pattern needs at least one entry above
        // 0 or the loop would not end.
        int64_t n = split.pattern[step++ % split.pattern.size()];
        if (n > total - done)
            n = total - done;
        // The arrays have a fixed size, so a case must not ask for more than FX_MAX_CHANNELS
        // channels.
        const float* inPtr[FX_MAX_CHANNELS];
        float* outPtr[FX_MAX_CHANNELS];
        for (int c = 0; c < channels; ++c)
        {
            // Pointers are set again for every host block, as a host would do. An effect that held
            // on to the earlier ones would write to the wrong place.
            outPtr[c] = out[c].data() + done;
            inPtr[c] = split.inPlace ? outPtr[c] : in[c].data() + done;
        }
        fx.DoProcess (inPtr, outPtr, n);
        done += n;
    }

    std::vector<float> all;
    for (int c = 0; c < channels; ++c)
        all.insert (all.end(), out[c].begin(), out[c].end());
    return all;
}
} // namespace

TEST (Fx, OutputIndependentOfHostBlockSplit)
{
    // The extra 19 samples make every pattern longer than one sample end in a shortened host
    // block.
    const int64_t total = 3 * 4096 + 19;
    const int64_t blockSize = 256;
    const SplitCase splits[] = {
        { "1", { 1 }, 1, false },
        { "37", { 37 }, 1, false },
        { "256", { 256 }, 1, false },
        { "4096", { 4096 }, 1, false },
        { "mixed with empty blocks", { 200, 0, 312, 1, 0, 1023, 4096 }, 1, false },
        { "stereo 37", { 37 }, 2, false },
        { "stereo in place 513", { 513 }, 2, true },
        { "four channels 100", { 100 }, 4, false },
    };
    for (const SplitCase& split : splits)
    {
        const std::vector<float> got = runSplit (split, total, blockSize);
        std::vector<float> expected;
        // For k = 300 on channel 0 the input is 2100 % 11 = 10, the block number 300 / 256 + 1 = 2
        // and the place in it 44, giving 20054. The largest values stay near 490000, which floats
        // hold exactly, so plain equality is enough.
        for (int c = 0; c < split.channels; ++c)
            for (int64_t k = 0; k < total; ++k)
                expected.push_back ((float) ((k * 7 + c * 3) % 11) + 10000.0f * (float) (k / blockSize + 1)
                                    + (float) (k % blockSize));
        EXPECT_THAT (got, ElementsAreArray (expected)) << "split " << split.name;
    }
}
