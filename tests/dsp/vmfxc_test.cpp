/*
 * Drives the effect container through its whole life with a small probe effect in place of a real
 * one. ProbeContainer builds a ProbeFx and ties record 0 to its gain cell; a value set on the
 * record reaches the cell when the next block is processed. The fixture owns one container at a
 * time and captures the log, since much of the behaviour (construction, reset, overruns, closing
 * statistics) shows up as log lines whose text and order are checked. The probe counts its calls
 * and can hold a block up for a set time, which makes overruns happen on demand. A global count of
 * living probes shows whether each effect was deleted.
 */
#include "dsp/VmfxC.h"

#include "dsp/AllocHooks.h"
#include "dsp/DenormalGuard.h"
#include "dsp/platform/VmPlatform.h"

#include "log_capture.h"
#include "tests/common/TestRegex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace
{
// Raised in the probe's constructor and lowered in its destructor; the fixture expects zero once
// its container is gone.
std::atomic<int> probesAlive { 0 };

// A root effect that scales its input by its gain cell and can be made slow.
class ProbeFx : public Fx
{
public:
    ProbeFx (float rate, int numIn, int numOut)
        : Fx (rate, numIn, numOut, "ProbeFx")
    {
        // The range is 0 to 2 with 1 as the default, so an untouched probe passes its input
        // through unchanged.
        FxParamInit (&gain, this, "gain", 0.0f, 2.0f, 1.0f, gainChanged, false);
        ++probesAlive;
    }

    ~ProbeFx() override { --probesAlive; }

    // Each sample is read before the same position is written, so input and output may be the same
    // buffers, as they are in these tests. Inputs are indexed up to the number of outputs, so a
    // chain needs at least as many inputs as outputs to be run.
    void Process (const float* const* inputs, float* const* outputs, int64_t n) override
    {
        ++processCalls;
        lastCount = n;
        // Taken inside the call, because the container puts the control word back before it
        // returns and the caller could not see the change.
        fpControlInside = VmGetFpControl();
        if (delay.count() > 0)
            holdFor (delay);
        for (int c = 0; c < GetNumOut(); ++c)
            for (int64_t i = 0; i < n; ++i)
                outputs[c][i] = inputs[c][i] * gain.value;
    }

    void ClearState() override { ++clearStateCalls; }
    void NumSideChainChanged() override { ++sideChainChanges; }

    // Static, to be usable as a plain function pointer. The cast holds because the cell was
    // registered with this probe as its owner.
    static void gainChanged (FxParam* param, Fx* owner)
    {
        static_cast<ProbeFx*> (owner)->gainCallbacks.push_back (param->value);
    }

    // Slow blocks take at least this long on the counter the container
    // times them with (a sleep alone may end early by the system's count).
    static void holdFor (std::chrono::milliseconds time)
    {
        const int64_t from = VmHighResCounter();
        // Rounded up and one tick added, since the first reading may fall late within its tick. At
        // 10,000,000 ticks per second, 12 ms become 120,000 ticks plus one.
        const auto ticks = (int64_t) std::ceil ((double) time.count() * 1e-3 * (double) VmHighResFrequency()) + 1;
        while (VmHighResCounter() - from < ticks)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    FxParam gain;
    std::chrono::milliseconds delay { 0 };
    int processCalls = 0;
    // Starts at -1 so that a probe that was not called differs from one given an empty block.
    int64_t lastCount = -1;
    unsigned fpControlInside = 0;
    int clearStateCalls = 0;
    int sideChainChanges = 0;
    // Keeps each value in order of arrival, so a test can see repeated or surplus callbacks as
    // well as the last value.
    std::vector<float> gainCallbacks;
};

// The extra byte is for the terminator. The caller hands the string to a record with
// FXUI_OWNED_NAME and does not free it.
char* ownedName (const char* text)
{
    char* name = static_cast<char*> (DspMalloc (strlen (text) + 1));
    strcpy (name, text);
    return name;
}

// A container as a product derives it: builds the probe and fills two records.
class ProbeContainer : public VmfxC
{
public:
    using VmfxC::VmfxC;

    // A refused context is turned away before KeepContext, so it still belongs to the caller, who
    // must delete it. Once accepted, it is the container's and goes away with DeleteEffect.
    bool CreateEffect (VmfxContext* context) override
    {
        if (! ContextSupported (context))
            return false;
        KeepContext (context);
        ProbeFx* fx = new ProbeFx (context->sampRate, context->numIn, context->numOut);
        m_fx = fx;
        // This record takes its range and value from the gain cell. The next one has no cell, only
        // a name of its own, which is allocated anew on each creation because DeleteEffect drops
        // it.
        GetParam (0)->Init ("Gain", &FactorType, 0, &fx->gain);
        GetParam (1)->Init (ownedName ("Probe 1"), &DbType, FXUI_OWNED_NAME, nullptr);
        // Comes last, when m_fx is set, so that the new effect is reset too. It also writes a log
        // line, which is why tests clear the log after creating.
        Reset();
        return true;
    }

    // Null until CreateEffect has succeeded and again after DeleteEffect. The cast holds because
    // CreateEffect puts nothing but a ProbeFx there.
    ProbeFx* Probe() const { return static_cast<ProbeFx*> (m_fx); }
};

// The caller owns the result until a CreateEffect call accepts it.
VmfxContext* makeContext (float rate, int numIn = 2, int numSc = 0, int numOut = 2)
{
    VmfxContext* c = new VmfxContext();
    c->sampRate = rate;
    c->numIn = numIn;
    c->numSc = numSc;
    c->numOut = numOut;
    return c;
}

// Two stereo channels of a block, processed in place.
struct StereoBlock
{
    explicit StereoBlock (size_t n, float fill = 0.5f) : left (n, fill), right (n, fill)
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
    }
    std::vector<float> left, right;
    // These point into the two vectors, so a copied block would still address the original's
    // samples, and resizing a vector would leave them dangling.
    float* pointers[2];
};

class Container : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Whatever a test left behind is deleted with the capture still on.
        delete container;
        container = nullptr;
        // Runs after the delete above, so a probe that outlived its container fails the test that
        // left it behind.
        EXPECT_EQ (0, probesAlive.load());
    }

    // Stores the container in the fixture before anything can fail, so TearDown frees it in any
    // case. Call it only while the fixture holds none, as the old pointer is overwritten.
    ProbeContainer* Create (float rate = 48000.0f)
    {
        container = new ProbeContainer();
        EXPECT_TRUE (container->CreateEffect (makeContext (rate)));
        return container;
    }

    void Run (StereoBlock& block, uint64_t n)
    {
        container->Process (block.pointers, block.pointers, n);
    }

    // The most talkative level these tests need, as overrun lines appear at VM_LOG_DETAILED. Tests
    // that want less lower it with VmLogSetLevel.
    LogCapture log { VM_LOG_DETAILED, LOG_SOURCE | LOG_NEWLINE };
    ProbeContainer* container = nullptr;
};

TEST_F (Container, ConstructionLogsAndHoldsUnfilledRecords)
{
    container = new ProbeContainer();
    EXPECT_THAT (log.Texts(), ElementsAre ("VmfxC VmfxC constructor\n"));
    EXPECT_EQ (VM_LOG_INFO, log.Lines()[0].level);

    EXPECT_EQ (157, container->NumParams());
    EXPECT_EQ (nullptr, container->GetContext());
    EXPECT_EQ (nullptr, container->GetEffect());
    EXPECT_EQ (nullptr, container->GetParam (-1));
    EXPECT_EQ (nullptr, container->GetParam (157));
    // The first, one in the middle and the last of the 157 records.
    for (int i : { 0, 100, 156 })
    {
        FxUIParam* record = container->GetParam (i);
        ASSERT_NE (nullptr, record);
        EXPECT_STREQ ("", record->GetNameText());
        EXPECT_EQ (nullptr, record->GetTarget());
        EXPECT_EQ (FXUI_PICKUP_FOLLOWING, record->GetPickupState());
        EXPECT_EQ (1.0f, record->GetMax());
        EXPECT_EQ (1.0f, record->GetPower());
    }
    EXPECT_EQ (-1, container->QueryInt());
    EXPECT_TRUE (container->QueryFlag());
    EXPECT_EQ (0, container->GetLatency());
    // An arbitrary starting value: the unhandled call must return 0 and also leave the caller's
    // variable as it was.
    int count = 7;
    EXPECT_EQ (0, container->Dispatcher (121, 0, 0, nullptr, &count));
    EXPECT_EQ (7, count);
}

TEST_F (Container, RecordCountIsFixedAtConstruction)
{
    container = new ProbeContainer (3);
    EXPECT_EQ (3, container->NumParams());
    EXPECT_NE (nullptr, container->GetParam (2));
    EXPECT_EQ (nullptr, container->GetParam (3));
}

TEST_F (Container, InitContextGivesANewDefaultContextEachCall)
{
    container = new ProbeContainer();
    // Each context belongs to the caller, who deletes both below; the container keeps no pointer
    // to either.
    VmfxContext* a = container->InitContext();
    VmfxContext* b = container->InitContext();
    ASSERT_NE (nullptr, a);
    ASSERT_NE (nullptr, b);
    EXPECT_NE (a, b);
    EXPECT_EQ (48000.0f, a->sampRate);
    EXPECT_EQ (2, a->numIn);
    EXPECT_EQ (0, a->numSc);
    EXPECT_EQ (2, a->numOut);
    EXPECT_TRUE (a->Equals (b));
    delete a;
    delete b;
    EXPECT_EQ (nullptr, container->GetContext());
}

struct SupportCase
{
    float rate;
    int numIn, numSc, numOut;
    bool supported;
};

// Lets a failing case print its rate and channel counts in place of raw bytes.
std::ostream& operator<< (std::ostream& os, const SupportCase& c)
{
    return os << c.rate << " Hz " << c.numIn << "/" << c.numSc << "/" << c.numOut;
}

class ContextSupportedCases : public ::testing::TestWithParam<SupportCase> {};

TEST_P (ContextSupportedCases, Decision)
{
    // No effect is created: the decision needs only the context, and it does not take ownership of
    // it.
    ProbeContainer container;
    VmfxContext* context = makeContext (GetParam().rate, GetParam().numIn, GetParam().numSc, GetParam().numOut);
    EXPECT_EQ (GetParam().supported, container.ContextSupported (context));
    delete context;
}

// Both sides of the limits are covered: 192000 Hz passes and 192001 fails, two channels pass and
// three fail. No inputs at all is allowed, and the side-chain count does not decide. NaN needs
// care, since every ordered comparison with it is false: a bare test for a rate above the limit
// would let it through.
INSTANTIATE_TEST_SUITE_P (Limits, ContextSupportedCases, ::testing::Values (
    SupportCase { 48000.0f, 2, 0, 2, true },
    SupportCase { 44100.0f, 1, 0, 1, true },
    SupportCase { 192000.0f, 2, 0, 2, true },
    SupportCase { 192001.0f, 2, 0, 2, false },
    SupportCase { 48000.0f, 3, 0, 2, false },
    SupportCase { 48000.0f, 2, 0, 3, false },
    SupportCase { 48000.0f, 2, 7, 2, true },
    SupportCase { 48000.0f, 0, 0, 2, true },
    SupportCase { 48000.0f, -1, 0, 2, false },
    SupportCase { 48000.0f, 2, 0, -1, false },
    SupportCase { 0.0f, 2, 0, 2, false },
    SupportCase { -48000.0f, 2, 0, 2, false },
    SupportCase { NAN, 2, 0, 2, false },
    SupportCase { INFINITY, 2, 0, 2, false }));

TEST (VmfxContext, Equals)
{
    VmfxContext base;
    EXPECT_FALSE (base.Equals (nullptr));
    EXPECT_TRUE (base.Equals (&base));

    VmfxContext other;
    EXPECT_TRUE (base.Equals (&other));
    other.numSc = 1;
    EXPECT_FALSE (base.Equals (&other));
    // Back to the defaults before each change, so that one field at a time differs and each is
    // shown to count.
    other = VmfxContext();
    other.numIn = 1;
    EXPECT_FALSE (base.Equals (&other));
    other = VmfxContext();
    other.numOut = 1;
    EXPECT_FALSE (base.Equals (&other));
    other = VmfxContext();
    other.sampRate = 44100.0f;
    EXPECT_FALSE (base.Equals (&other));

    VmfxContext nanRate;
    nanRate.sampRate = NAN;
    // NaN is unequal to itself, so a context with such a rate does not even equal itself; Equals
    // must not take a shortcut when both pointers are the same.
    EXPECT_FALSE (nanRate.Equals (&nanRate));
}

TEST_F (Container, ContextChanged)
{
    container = new ProbeContainer();
    VmfxContext candidate;
    // With no context kept yet, any candidate counts as a change, but a null one does not.
    EXPECT_TRUE (container->ContextChanged (&candidate));
    EXPECT_FALSE (container->ContextChanged (nullptr));

    ASSERT_TRUE (container->CreateEffect (makeContext (48000.0f)));
    // The candidate's defaults are 48000 Hz, 2 in, no side chain, 2 out, the same as the kept
    // context. The comparison goes by value, not by pointer.
    EXPECT_FALSE (container->ContextChanged (&candidate));
    EXPECT_FALSE (container->ContextChanged (container->GetContext()));

    candidate.numSc = 1;
    EXPECT_TRUE (container->ContextChanged (&candidate));
    candidate = VmfxContext();
    candidate.sampRate = 96000.0f;
    EXPECT_TRUE (container->ContextChanged (&candidate));
    candidate = VmfxContext();
    candidate.numIn = 1;
    EXPECT_TRUE (container->ContextChanged (&candidate));
    candidate = VmfxContext();
    candidate.numOut = 1;
    EXPECT_TRUE (container->ContextChanged (&candidate));

    container->DeleteEffect();
    EXPECT_TRUE (container->ContextChanged (&candidate));
}

TEST_F (Container, CreateEffectKeepsContextAndFillsRecords)
{
    container = new ProbeContainer();
    VmfxContext* context = makeContext (44100.0f, 1, 0, 1);
    ASSERT_TRUE (container->CreateEffect (context));
    EXPECT_EQ (context, container->GetContext());
    ASSERT_NE (nullptr, container->Probe());
    EXPECT_EQ (44100.0f, container->Probe()->GetSampleRate());
    EXPECT_STREQ ("Gain", container->GetParam (0)->GetNameText());
    EXPECT_EQ (1.0f, container->GetParam (0)->GetValue());
    EXPECT_EQ (2.0f, container->GetParam (0)->GetMax());

    VmfxContext* refused = makeContext (192001.0f);
    EXPECT_FALSE (container->CreateEffect (refused));
    delete refused;
    // A refused request leaves the running effect's context as it was.
    EXPECT_EQ (context, container->GetContext());
}

TEST_F (Container, ProcessBeforeCreateEffectNeitherTimesNorCounts)
{
    container = new ProbeContainer();
    StereoBlock block (480, 0.25f);
    const unsigned before = VmGetFpControl();
    Run (block, 480);
    EXPECT_EQ (before, VmGetFpControl());
    EXPECT_EQ (0, container->GetBlockTimes().GetStats().GetCount());
    EXPECT_EQ (0, container->GetBlockLengths().GetCount());
    EXPECT_EQ (0, container->GetOverruns());
    // Without an effect the buffers are left alone, so in-place audio passes through.
    EXPECT_EQ (0.25f, block.left[0]);
    EXPECT_EQ (0.25f, block.right[479]);
}

TEST_F (Container, ProcessRunsTheEffectWithDenormalsFlushed)
{
    Create();
    const unsigned before = VmGetFpControl();
    StereoBlock block (256, 0.5f);
    Run (block, 256);
    ProbeFx* probe = container->Probe();
    EXPECT_EQ (1, probe->processCalls);
    EXPECT_EQ (256, probe->lastCount);
    // Only the guard's bits are compared; the others may hold whatever the thread had set.
    EXPECT_EQ (DENORMAL_GUARD_MASK, probe->fpControlInside & DENORMAL_GUARD_MASK);
    // The caller's floating-point settings are back after the block, so the host's own code is not
    // affected.
    EXPECT_EQ (before, VmGetFpControl());
    EXPECT_EQ (0.5f, block.left[255]);

    Run (block, 128);
    EXPECT_EQ (2, container->GetBlockTimes().GetStats().GetCount());
    EXPECT_EQ (2, container->GetBlockLengths().GetCount());
    EXPECT_EQ (128.0, container->GetBlockLengths().GetMin());
    EXPECT_EQ (256.0, container->GetBlockLengths().GetMax());
    EXPECT_GE (container->GetBlockTimes().GetStats().GetMin(), 0.0);
}

// A record set on the main thread reaches the effect at its next block.
TEST_F (Container, RecordValueReachesTheEffectAtTheNextBlock)
{
    Create();
    StereoBlock block (64, 0.5f);
    Run (block, 64);
    container->GetParam (0)->SetValue (1.5f);
    // Setting the record does not touch the cell, so the effect's value cannot change in the
    // middle of a block.
    EXPECT_EQ (1.0f, container->Probe()->gain.value);
    Run (block, 64);
    EXPECT_EQ (1.5f, container->Probe()->gain.value);
    // Exactly one entry: the first block, with nothing changed, made no callback.
    EXPECT_EQ ((std::vector<float> { 1.5f }), container->Probe()->gainCallbacks);
    EXPECT_FLOAT_EQ (0.5f * 1.5f, block.left[0]);
}

TEST_F (Container, SlowBlockCountsOneOverrun)
{
    Create();
    // 480 samples at 48000 Hz last 10 ms, so 12 ms of work is certain to be late.
    container->Probe()->delay = std::chrono::milliseconds (12);
    log.Clear();
    StereoBlock block (480);
    Run (block, 480);

    EXPECT_EQ (1, container->GetOverruns());
    EXPECT_GT (container->GetBlockTimes().GetStats().GetMax(), 0.010);
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ (1u, lines.size());
    EXPECT_EQ (VM_LOG_DETAILED, lines[0].level);
    EXPECT_THAT (lines[0].text,
                 MatchesFullRegex ("VmfxC overrun detected: 480 samps took [0-9.e+]+ ms, expected < 10 ms\n"));
    // Skips the fixed words and reads the number after them; atof stops at the space before "ms".
    // It cannot be under 12 because the probe waits on the same counter that times the block.
    const double tookMs = atof (lines[0].text.c_str() + strlen ("VmfxC overrun detected: 480 samps took "));
    EXPECT_GE (tookMs, 12.0);

    // The same slow block below "Detailed" is counted but not logged.
    VmLogSetLevel (VM_LOG_DEBUG);
    log.Clear();
    Run (block, 480);
    EXPECT_EQ (2, container->GetOverruns());
    EXPECT_TRUE (log.Lines().empty());
}

TEST_F (Container, FastBlocksDoNotOverrun)
{
    // At 1 Hz the block is over 13 hours of audio: done in far less on any
    // machine, however loaded.
    Create (1.0f);
    log.Clear();
    StereoBlock block (48000);
    Run (block, 48000);
    // One sample long so that the channel pointers are valid, though the count passed is 0.
    StereoBlock empty (1);
    Run (empty, 0);       // an empty block has nothing to overrun
    EXPECT_EQ (0, container->GetOverruns());
    // The empty block is counted as well, which also makes the shortest length 0.
    EXPECT_EQ (2, container->GetBlockTimes().GetStats().GetCount());
    EXPECT_EQ (0.0, container->GetBlockLengths().GetMin());
    EXPECT_TRUE (log.Lines().empty());
}

TEST_F (Container, ResetLogsAndResetsTheEffect)
{
    container = new ProbeContainer();
    log.Clear();
    // Allowed with no effect: it writes its line and has nothing else to reset.
    container->Reset();
    EXPECT_THAT (log.Texts(), ElementsAre ("VmfxC Reset()\n"));

    ASSERT_TRUE (container->CreateEffect (makeContext (48000.0f)));
    StereoBlock block (32);
    Run (block, 32);
    EXPECT_TRUE (container->Probe()->IsActive());
    // Creation has already reset the probe once, so the test looks for one more than the present
    // count instead of a fixed number.
    const int clears = container->Probe()->clearStateCalls;
    log.Clear();
    container->Reset();
    EXPECT_THAT (log.Texts(), ElementsAre ("VmfxC Reset()\n"));
    EXPECT_FALSE (container->Probe()->IsActive());
    EXPECT_EQ (clears + 1, container->Probe()->clearStateCalls);
}

TEST_F (Container, DeleteEffectReleasesEffectContextAndOwnedNames)
{
    Create();
    // Records belong to the container and not to the effect, so this pointer stays good after the
    // deletion below.
    FxUIParam* named = container->GetParam (1);
    EXPECT_STREQ ("Probe 1", named->GetNameText());
    EXPECT_EQ (1, probesAlive.load());
    log.Clear();

    container->DeleteEffect();
    EXPECT_THAT (log.Texts(), ElementsAre ("VmfxC DeleteEffect()\n"));
    EXPECT_EQ (nullptr, container->GetEffect());
    EXPECT_EQ (nullptr, container->GetContext());
    EXPECT_EQ (0, probesAlive.load());
    EXPECT_STREQ ("", named->GetNameText());
    // The flag goes together with the name; if it stayed, a later deletion would treat the empty
    // name as one to release.
    EXPECT_EQ (0, named->GetFlags() & FXUI_OWNED_NAME);
    // Constant names stay.
    EXPECT_STREQ ("Gain", container->GetParam (0)->GetNameText());
    EXPECT_EQ (157, container->NumParams());

    // A second deletion logs again and changes nothing.
    container->DeleteEffect();
    EXPECT_THAT (log.Texts(), ElementsAre ("VmfxC DeleteEffect()\n", "VmfxC DeleteEffect()\n"));
    EXPECT_EQ (nullptr, container->GetEffect());
}

TEST_F (Container, StatisticsSurviveRecreation)
{
    Create();
    StereoBlock block (256);
    Run (block, 256);
    container->DeleteEffect();
    Run (block, 256);   // no effect: not counted
    ASSERT_TRUE (container->CreateEffect (makeContext (96000.0f)));
    Run (block, 128);
    EXPECT_EQ (2, container->GetBlockLengths().GetCount());
    // 256 + 128 = 384. The 256 samples run without an effect are missing from the sum, and the
    // earlier chain's block is still in it.
    EXPECT_EQ (384.0, container->GetBlockLengths().GetTotal());
    // The new chain starts from its cell defaults.
    EXPECT_EQ (1.0f, container->GetParam (0)->GetValue());
    EXPECT_STREQ ("Probe 1", container->GetParam (1)->GetNameText());
}

TEST_F (Container, SetNumSideChainReachesContextAndEffect)
{
    container = new ProbeContainer();
    // With neither context nor effect the call does nothing, and the value is not remembered for
    // later.
    container->SetNumSideChain (1);   // nothing to set yet
    ASSERT_TRUE (container->CreateEffect (makeContext (48000.0f, 1, 0, 1)));
    container->SetNumSideChain (1);
    EXPECT_EQ (1, container->GetContext()->numSc);
    EXPECT_EQ (1, container->Probe()->GetNumSc());
    EXPECT_EQ (1, container->Probe()->sideChainChanges);
}

TEST_F (Container, SideChainCountAgreesBetweenContextAndEffect)
{
    // The effect addresses at most four input pointers; the context keeps
    // what the effect kept.
    struct Case { int numIn; int requested; int kept; };
    // Inputs and side chains share the four pointers: with 2 inputs a request for 3 leaves 2, with
    // 1 input a request for 9 leaves 3. A negative request becomes 0.
    const Case cases[] = { { 2, 2, 2 }, { 2, 3, 2 }, { 1, 9, 3 }, { 2, -1, 0 }, { 1, 0, 0 } };
    for (const Case& c : cases)
    {
        // The fixture holds a single container, so the previous pass's goes first; on the first
        // pass the pointer is null and the delete does nothing.
        delete container;
        container = new ProbeContainer();
        ASSERT_TRUE (container->CreateEffect (makeContext (48000.0f, c.numIn, 0, c.numIn)));
        container->SetNumSideChain (c.requested);
        EXPECT_EQ (c.kept, container->Probe()->GetNumSc()) << c.numIn << " in, " << c.requested << " asked";
        EXPECT_EQ (c.kept, container->GetContext()->numSc) << c.numIn << " in, " << c.requested << " asked";
    }
}

TEST_F (Container, DestructionBeforeAnyBlockPrintsZeros)
{
    container = new ProbeContainer();
    log.Clear();
    delete container;
    container = nullptr;
    // With no blocks the minimum, maximum and average print as 0, without a division by the zero
    // count. There is no DeleteEffect line, as no effect was created.
    EXPECT_THAT (log.Texts(), ElementsAre ("VmfxC ~VmfxC()\n",
                                           "VmfxC buffer lengths: count 0 min 0 max 0 avg 0\n",
                                           "VmfxC buffer times: count 0 min 0 max 0 avg 0 ms numOver 0\n"));
    for (const LogLine& line : log.Lines())
        EXPECT_EQ (VM_LOG_INFO, line.level);
}

TEST_F (Container, DestructionPrintsStatisticsThenDeletesTheEffect)
{
    // Two blocks that cannot overrun (minutes of audio at 1 Hz), then a slow
    // one of 1 ms of audio at 48000 Hz in a new chain.
    Create (1.0f);
    StereoBlock block (512);
    Run (block, 256);
    Run (block, 512);
    container->DeleteEffect();
    ASSERT_TRUE (container->CreateEffect (makeContext (48000.0f)));
    container->Probe()->delay = std::chrono::milliseconds (3);
    Run (block, 48);
    log.Clear();
    delete container;
    container = nullptr;

    const std::vector<std::string> texts = log.Texts();
    ASSERT_EQ (4u, texts.size());
    EXPECT_EQ ("VmfxC ~VmfxC()\n", texts[0]);
    // The counts cover both chains: 256 + 512 + 48 = 816, and 816 / 3 = 272.
    EXPECT_EQ ("VmfxC buffer lengths: count 3 min 48 max 512 avg 272\n", texts[1]);
    EXPECT_THAT (texts[2], MatchesFullRegex ("VmfxC buffer times: count 3 min [0-9.e+-]+ max [0-9.e+-]+ avg "
                                         "[0-9.e+-]+ ms numOver 1\n"));
    // The effect is deleted after the statistics are printed, so its line closes the log.
    EXPECT_EQ ("VmfxC DeleteEffect()\n", texts[3]);
    EXPECT_EQ (0, probesAlive.load());
}

TEST_F (Container, NoInfoLinesBelowInfoLevel)
{
    // Set before Create, because the container's constructor already writes an info line.
    VmLogSetLevel (VM_LOG_ERROR);
    Create();
    StereoBlock block (64);
    Run (block, 64);
    container->Reset();
    container->DeleteEffect();
    delete container;
    container = nullptr;
    EXPECT_TRUE (log.Lines().empty());
}

// The host's main thread sets records while its audio thread processes.
TEST (VmfxCThreads, RecordsSetWhileProcessing)
{
    // Declared before the container, so it is destroyed after it and still captures the lines of
    // the container's destructor.
    LogCapture log (VM_LOG_INFO, 0);
    ProbeContainer container;
    ASSERT_TRUE (container.CreateEffect (makeContext (48000.0f)));
    std::atomic<bool> done { false };
    std::atomic<int> badGains { 0 };
    std::thread audio ([&] {
        StereoBlock block (64, 1.0f);
        while (! done.load())
        {
            // Processing is in place, so the buffer holds the last output. Without refilling,
            // gains would multiply from block to block: 1.5 twice gives 2.25, which the check
            // would count as bad.
            for (float& s : block.left)
                s = 1.0f;
            block.pointers[0] = block.left.data();
            container.Process (block.pointers, block.pointers, 64);
            const float g = block.left[0];
            // The main thread sets only these four values, and the default of 1 is among them. All
            // are exact in binary, so plain equality works, and anything else, NaN included, would
            // mean a value was read half written.
            if (! (g == 0.5f || g == 1.0f || g == 1.5f || g == 2.0f))
                badGains.fetch_add (1);
        }
    });
    FxUIParam* gain = container.GetParam (0);
    for (int i = 0; i < 5000; ++i)
        gain->SetValue (0.5f * (float) (1 + i % 4));
    // The loop ends on 2.0, so the final 1.5 can be told apart from the value before it.
    gain->SetValue (1.5f);
    done.store (true);
    audio.join();
    // Run after the join, so a value set too late for the audio thread's last block is still
    // picked up here: the latest setting must not be lost.
    StereoBlock last (8, 1.0f);
    container.Process (last.pointers, last.pointers, 8);
    EXPECT_EQ (0, badGains.load());
    EXPECT_EQ (1.5f, last.left[0]);
}
}
