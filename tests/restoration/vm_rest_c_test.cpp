// The engine container driven only through its records and its dispatcher,
// as the plug-in shell drives it.

#include "rest_test_util.h"

#include "dsp/AllocHooks.h"
#include "dsp/BandLimitDesign.h"
#include "dsp/BandLimitFilter.h"
#include "dsp/MeterEvent.h"
#include "dsp/SpectData.h"
#include "dsp/VmLog.h"
#include "restoration/BandLimitComplement.h"
#include "restoration/ClickRemover.h"
#include "restoration/CrackRemover.h"
#include "restoration/DeBuzzFx.h"
#include "restoration/Denoise.h"
#include "restoration/GateGainComputer.h"
#include "restoration/HumBuzz.h"
#include "restoration/HumNotchBank.h"
#include "restoration/KneeCurve.h"
#include "restoration/OnsetDetector.h"
#include "restoration/RestFx.h"
#include "restoration/RestGate.h"
#include "restoration/RestMenuTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

using namespace resttest;

namespace
{
// Collects log lines while alive.
class LogCapture
{
public:
    // The current level is read in the initialiser, before the body changes it, so that the
    // destructor can put it back. A test that leaves its scope early, for instance through a
    // failed ASSERT, therefore still restores the level for the tests after it.
    explicit LogCapture (int level) : savedLevel (VmLogGetLevel())
    {
        VmLogSetLevel (level);
        VmLogSetWriter (&LogCapture::write, this);
    }
    // The writer is cleared, not set back to an earlier one, so two captures must not overlap: the
    // end of the inner one would leave the outer one without any further lines. Where a test needs
    // several levels, it puts each capture in a scope of its own.
    ~LogCapture()
    {
        VmLogSetWriter (nullptr, nullptr);
        VmLogSetLevel (savedLevel);
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one. The match is a
    // plain substring search, so the expected text may leave out whatever the log puts before or
    // after it.
    int Count (const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : lines)
            if (line.find (text) != std::string::npos)
                ++n;
        return n;
    }
    std::vector<std::string> lines;

private:
    // Static because the log takes a plain function and a context pointer; the context is the
    // capture registered in the constructor, which must therefore stay at its address. The line is
    // copied into a std::string, so its pointer need only be valid during the call.
    static void write (void* context, int, const char* line)
    {
        static_cast<LogCapture*> (context)->lines.push_back (line);
    }
    int savedLevel;
};

// Fills the container's own kind of context without creating a chain. Ownership depends on what
// follows: a CreateEffect that returns true takes the context over, while one that returns false
// leaves it to the caller, who has to delete it, as the refusal tests do.
VmfxContext* MakeContext (VmRestC& c, float fs, int in, int out)
{
    VmfxContext* context = c.InitContext();
    context->sampRate = fs;
    context->numIn = in;
    context->numOut = out;
    return context;
}
} // namespace

// ---------------------------------------------------------------------------
// Creation and records

TEST (VmRestCCreate, RefusesWhatTheContextCheckRefuses)
{
    // The fields are in the order of the braces below: rate, inputs, outputs, expected verdict.
    struct Case
    {
        float fs;
        int in;
        int out;
        bool accepted;
    };
    // The rates 192000 and 192001 sit on both sides of the upper limit, which is itself accepted.
    // The refused channel counts are tried one at a time, three inputs or three outputs beside a
    // valid two, so that neither check can hide behind the other; zero inputs covers the lower
    // end.
    const Case cases[] = {
        { 48000.0f, 2, 2, true },  { 192000.0f, 2, 2, true }, { 44100.0f, 1, 1, true },
        { 48000.0f, 3, 2, false }, { 48000.0f, 2, 3, false }, { 192001.0f, 2, 2, false },
        { 48000.0f, 0, 2, false },
    };
    LogCapture log (VM_LOG_NONE);
    for (const Case& k : cases)
    {
        // A new container for each case. With a shared one, a chain accepted earlier would survive
        // a later refusal, and the null checks in the refused branch would fail.
        VmRestC c;
        VmfxContext* context = MakeContext (c, k.fs, k.in, k.out);
        const bool ok = c.CreateEffect (context);
        EXPECT_EQ (ok, k.accepted) << k.fs << " Hz, " << k.in << " in, " << k.out << " out";
        if (ok)
        {
            // The container holds the very pointer it was given, not a copy. That is why this
            // branch has no delete: the container would be left with a dangling context.
            EXPECT_EQ (c.GetContext(), context);
            ASSERT_NE (c.GetChain(), nullptr);
            EXPECT_EQ (c.GetChain()->GetChannels(), k.in);
        }
        else
        {
            // A refusal on an empty container must leave neither a chain nor a context behind. The
            // context is still the caller's here, so the delete below frees it once and nothing
            // else refers to it.
            EXPECT_EQ (c.GetEffect(), nullptr);
            EXPECT_EQ (c.GetContext(), nullptr);
            delete context;
        }
    }
}

TEST (VmRestCCreate, RefusalKeepsAChainAlreadyBuilt)
{
    LogCapture log (VM_LOG_NONE);
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    Fx* chain = c.GetEffect();
    // Four inputs make the context invalid while a good chain is already in place. Filling this
    // context must not disturb the one the container holds, which is checked at the end through
    // its input count of 2.
    VmfxContext* bad = MakeContext (c, 48000.0f, 4, 2);
    EXPECT_FALSE (c.CreateEffect (bad));
    delete bad;
    // Comparing the pointer shows that the old chain was kept as it was, not torn down and built
    // again with the old settings.
    EXPECT_EQ (c.GetEffect(), chain);
    EXPECT_EQ (c.GetContext()->numIn, 2);
}

TEST (VmRestCCreate, SecondCreateReplacesTheChainAndRelinksTheRecords)
{
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    // 50 differs from the record's default of 60, so the check after the second creation can tell
    // a reset value from one carried over.
    c.GetParam (RecHumFreq)->SetValue (50.0f);
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 44100.0f, 1, 1)));
    // Fetched after the second creation, since a chain pointer taken before it would refer to the
    // replaced object.
    RestFx* chain = c.GetChain();
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->GetChannels(), 1);
    EXPECT_EQ (chain->GetSampleRate(), 44100.0f);
    EXPECT_EQ (c.GetContext()->sampRate, 44100.0f);
    // A record writes through its target pointer, so after a replacement it must point into the
    // new chain; a target left over from the old one would send values into released memory. One
    // record from the chain itself and one from its hum module stand for the two levels of
    // linking.
    EXPECT_EQ (c.GetParam (RecTarvexEnable)->GetTarget(), &chain->humEnable);
    EXPECT_EQ (c.GetParam (RecHumFreq)->GetTarget(), &chain->GetHumBuzz()->humFrequency);
    // The record is back at its default: a new chain starts from default values and the 50 written
    // to the old one is lost. Callers that want to keep settings across a change of rate have to
    // write them again.
    EXPECT_EQ (c.GetParam (RecHumFreq)->GetValue(), 60.0f);

    // The context the container holds may be passed again.
    ASSERT_TRUE (c.CreateEffect (c.GetContext()));
    // The held context goes in as the argument, so creation may not release it before it has been
    // taken over again. The rate and channel count read here come from that same context and must
    // still be 44100 and mono.
    EXPECT_EQ (c.GetContext()->sampRate, 44100.0f);
    EXPECT_EQ (c.GetChain()->GetChannels(), 1);
}

TEST (VmRestCRecords, FrameAndHumRoadAsTabled)
{
    struct Row
    {
        const char* name;
        float min, max, def;
        const FxUIParamType* type;
        int flags;
    };
    // The position in this array is the record's index, and hosts and tests address records by
    // index, so the order is part of what is checked. A row inserted in the middle would shift
    // every later record.
    const Row table[VMRESTC_HUM_ROAD_RECORDS] = {
        { "Enable", 0, 1, 1, &OnOffType, 4 },
        { "Gain", -12, 12, 0, &DbType, 0 },
        { "Mon gain", -12, 12, 0, &DbType, 0 },
        { "Tarvex Enable", 0, 1, 0, &OnOffType, 4 },
        { "Tarvex mon", 0, 1, 0, &OnOffType, 4 },
        { "Hum enable", 0, 1, 0, &OnOffType, 4 },
        { "Hum freq", 20, 200, 60, &HzFineType, 0 },
        { "Hum #harm", 1, 10, 1, &CountType, 4 },
        { "Hum width", 0.05f, 0.2f, 0.1f, &OctaveType, 1 },
        { "Buzz enable", 0, 1, 0, &OnOffType, 4 },
        { "Buzz freq", 20, 200, 60, &HzFineType, 0 },
        { "Buzz width", 10, 100, 40, &HzType, 1 },
        { "BW Lo Enable", 0, 1, 0, &OnOffType, 4 },
        { "BW Lo Freq", 20, 20000, 8000, &FreqType, 1 },
        { "BW Hi Enable", 0, 1, 0, &OnOffType, 4 },
        { "BW Hi Freq", 20, 20000, 40, &FreqType, 1 },
        { "Tarvex gain", -12, 12, 0, &DbType, 0 },
        { "Tarvex mon gain", -12, 12, 0, &DbType, 0 },
    };
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    // Indices run from 0 to 156, where RecValdetMonGain is the last one in the enum, which gives
    // 157 records.
    EXPECT_EQ (c.NumParams(), 157);
    RestFx* chain = c.GetChain();
    HumBuzz* hb = chain->GetHumBuzz();
    // Same order as the table above. Record 3 and record 5 are different switches: "Tarvex Enable"
    // turns the whole module on in the chain, while "Hum enable" turns on the hum notches inside
    // the module and has no effect on the output while the module is off.
    const FxParam* targets[VMRESTC_HUM_ROAD_RECORDS] = {
        &chain->enable,       &chain->gain,          &chain->monGain,        &chain->humEnable,
        &chain->humMonitor,   &hb->humEnable,        &hb->humFrequency,      &hb->harmonics,
        &hb->humWidth,        &hb->buzzEnable,       &hb->buzzFrequency,     &hb->buzzWidth,
        &hb->lowpassEnable,   &hb->lowpassCutoff,    &hb->highpassEnable,    &hb->highpassCutoff,
        &hb->outputGain,      &hb->monitorGain,
    };
    for (int i = 0; i < VMRESTC_HUM_ROAD_RECORDS; ++i)
    {
        const FxUIParam* p = c.GetParam (i);
        SCOPED_TRACE (table[i].name);
        EXPECT_STREQ (p->GetNameText(), table[i].name);
        EXPECT_EQ (p->GetMin(), table[i].min);
        EXPECT_EQ (p->GetMax(), table[i].max);
        EXPECT_EQ (p->GetDefault(), table[i].def);
        // On a fresh chain the value equals the default for all of these records. This does not
        // hold for the later ones: "Valdet enable" has the default 1 and starts at 0.
        EXPECT_EQ (p->GetValue(), table[i].def);
        EXPECT_EQ (p->GetType(), table[i].type);
        EXPECT_EQ (p->GetFlags(), table[i].flags);
        EXPECT_EQ (p->GetPickupState(), FXUI_PICKUP_FOLLOWING);
        EXPECT_EQ (p->GetPower(), 1.0f);
        EXPECT_EQ (p->GetTarget(), targets[i]);
    }
    // Text goes into a buffer of the caller. The three samples cover three formats: a fine
    // frequency with three decimals, a frequency shown in kHz from its value of 8000, and a switch
    // shown as a word.
    char text[FX_UI_TEXT_SIZE];
    EXPECT_STREQ (c.GetParam (RecHumFreq)->GetText (text), "60.000 Hz");
    EXPECT_STREQ (c.GetParam (RecLoFreq)->GetText (text), "8.00 kHz");
    EXPECT_STREQ (c.GetParam (RecTarvexEnable)->GetText (text), "Off");
    EXPECT_EQ (c.GetLatency(), 0);
    EXPECT_EQ (c.QueryInt(), 0);
    EXPECT_FALSE (c.QueryFlag());
    // -160 dB marks a floor that has not been learned. The same value comes back later for the
    // right channel of a mono chain.
    for (int k = 0; k < VMRESTC_LEARNED_FLOORS; ++k)
        EXPECT_EQ (c.GetLearnedFloor (k), -160.0f);
}

TEST (VmRestCRecords, HostParameterZeroSwitchesTheHumStage)
{
    Engine e (48000.0f, 2);
    ASSERT_TRUE (e.created);
    // The 1024 samples are longer than one switching segment, 480 samples at 48000 Hz, so each of
    // the two runs has room for the switch to finish before the state is read.
    const Signal in = e.Spread (Channel (1024, 0.25f));
    e.Set (RecTarvexEnable, 1.0f);
    e.Run (in, 256);
    EXPECT_TRUE (e.container.GetChain()->IsHumStageOn());
    // Normalised values map through the record: 0.4 rounds to Off.
    e.container.GetParam (RecTarvexEnable)->SetValue (e.container.GetParam (RecTarvexEnable)->FromNormalized (0.4f));
    // Writing the record alone does not move the stage; the chain takes the value over while it
    // processes, so a run has to come before the check.
    e.Run (in, 256);
    EXPECT_FALSE (e.container.GetChain()->IsHumStageOn());
}

// ---------------------------------------------------------------------------
// Dispatcher

TEST (VmRestCDispatcher, WithoutAChainLogsAndReturnsZero)
{
    VmRestC c;
    // The 7 is a value the dispatcher would not write, so finding it again afterwards proves that
    // the record was left alone. Any of the output structures in these tests may be prefilled for
    // the same purpose.
    VmRestOutputLevels levels = { 1.0f, 2.0f, 7 };
    {
        LogCapture log (VM_LOG_INFO);
        EXPECT_EQ (c.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr), 0);
        EXPECT_EQ (c.Dispatcher (OpGetAnalyserSpect, 0, 0, &levels, nullptr), 0);
        EXPECT_EQ (log.Count ("Dispatcher: m_fx is NULL"), 2);
    }
    EXPECT_EQ (levels.valid, 7);
    // A container whose chain was deleted must behave like one that never had a chain, so the same
    // call is tried after a creation and a deletion.
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    c.DeleteEffect();
    {
        LogCapture log (VM_LOG_INFO);
        EXPECT_EQ (c.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr), 0);
        EXPECT_EQ (log.Count ("Dispatcher: m_fx is NULL"), 1);
    }
    {
        // With the level at ERROR the message no longer appears, so it is logged at a less severe
        // level. An editor that polls before the chain exists does not fill an error log.
        LogCapture log (VM_LOG_ERROR);
        EXPECT_EQ (c.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr), 0);
        EXPECT_EQ (log.Count ("m_fx"), 0);
    }
}

TEST (VmRestCDispatcher, OutputLevelsAreReadAndReset)
{
    Engine e (48000.0f, 2);
    Signal in (2);
    // At 48000 Hz a 1 kHz tone has 48 samples per cycle, so its crest falls exactly on a sample
    // and a peak reading is exact: 0.5 gives -6.02 dB and 0.25 gives -12.04 dB. Different levels
    // per channel would expose a swap.
    in[0] = MakeTones ({ { 1000.0, 0.5, 0.0 } }, 48000.0, 4800);
    in[1] = MakeTones ({ { 1000.0, 0.25, 0.0 } }, 48000.0, 4800);
    e.Run (in, 480);
    VmRestOutputLevels levels = {};
    EXPECT_EQ (e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr), 0);
    EXPECT_EQ (levels.valid, 1);
    EXPECT_NEAR (levels.left, -6.02, 0.01);
    EXPECT_NEAR (levels.right, -12.04, 0.01);
    // Reading clears the meter. With no audio in between, the second read finds nothing valid and
    // gets -144 dB on both sides, so here the level fields are overwritten even when nothing is
    // valid, unlike the gate meters further down.
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ (levels.valid, 0);
    EXPECT_EQ (levels.left, -144.0f);
    EXPECT_EQ (levels.right, -144.0f);

    // While the master is off nothing is metered.
    e.Set (RecEnable, 0.0f);
    e.Run (in, 480);
    // The result of this read is thrown away. It empties the meter of whatever was collected while
    // the switch to the off state was still fading, so that the next run starts from a clean
    // reading.
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    e.Run (in, 480);
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ (levels.valid, 0);
}

TEST (VmRestCDispatcher, MonoChainReportsOneLevelTwice)
{
    Engine e (44100.0f, 1);
    e.Run (Signal (1, MakeTones ({ { 500.0, 0.1, 0.0 } }, 44100.0, 4410)), 512);
    VmRestOutputLevels levels = {};
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ (levels.valid, 1);
    EXPECT_NEAR (levels.left, -20.0, 0.01);
    // Exact equality, since the single level is reported for both sides and not measured twice.
    EXPECT_EQ (levels.left, levels.right);
}

TEST (VmRestCDispatcher, AnalyserSizeFollowsTheRate)
{
    const struct
    {
        float fs;
        // The size is a power of two that grows with the rate, so the window lasts about 0.68 to
        // 1.02 seconds at all these rates: 32768 / 48000 = 0.68 s and 8192 / 8000 = 1.02 s. At
        // 48000 Hz this gives bins 1.46 Hz apart.
        int fft;
    } cases[] = { { 8000.0f, 8192 },   { 22050.0f, 16384 }, { 44100.0f, 32768 }, { 48000.0f, 32768 },
                  { 96000.0f, 65536 }, { 176400.0f, 131072 }, { 192000.0f, 131072 } };
    for (const auto& k : cases)
    {
        Engine e (k.fs, 2);
        // Starting from -1 shows that both fields are written; a zero could be mistaken for a
        // result.
        SpectDataSize size = { -1, -1 };
        EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSize, 0, 0, &size, nullptr), 0);
        EXPECT_EQ (size.fftSize, k.fft) << k.fs;
        EXPECT_EQ (size.rows, 1);
    }
}

TEST (VmRestCDispatcher, AnalyserModeSetsBothFlags)
{
    Engine e (48000.0f, 2);
    RestFx* chain = e.container.GetChain();
    // The state of a new chain: analyser off, tap in front of the hum stage. The first argument of
    // the mode opcode is the on switch and the second the tap position, and both are set by every
    // call.
    EXPECT_FALSE (chain->IsAnalyserOn());
    EXPECT_TRUE (chain->IsAnalyserBeforeHum());
    e.container.Dispatcher (OpSetAnalyserMode, 1, 0, nullptr, nullptr);
    EXPECT_TRUE (chain->IsAnalyserOn());
    EXPECT_FALSE (chain->IsAnalyserBeforeHum());
    // Only the low 32 bits of the value count.
    e.container.Dispatcher (OpSetAnalyserMode, 1, (int64_t) 1 << 32, nullptr, nullptr);
    EXPECT_FALSE (chain->IsAnalyserBeforeHum());
    e.container.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr);
    EXPECT_TRUE (chain->IsAnalyserBeforeHum());
    e.container.Dispatcher (OpSetAnalyserMode, 0, 1, nullptr, nullptr);
    EXPECT_FALSE (chain->IsAnalyserOn());
}

TEST (VmRestCDispatcher, SpectrumOnceWhenReadyAndNeverPastTheCapacity)
{
    Engine e (48000.0f, 2);
    // The size the dispatcher reports at 48000 Hz, checked in the test above. A spectrum of it has
    // 16385 bins, from 0 Hz to half the rate inclusive.
    const int fft = 32768;
    const int bins = fft / 2 + 1;
    // A tone centred on bin 683.
    const double f = 683.0 * 48000.0 / fft;
    e.Set (RecTarvexEnable, 1.0f);
    e.container.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr);
    // One and a half windows, 49152 samples, split into two runs. The first part of 17408 samples
    // is just over half a window and already yields a spectrum; by the end of the second part the
    // window is filled entirely with the tone.
    const Channel x = MakeTones ({ { f, 0.5, 0.0 } }, 48000.0, 3 * fft / 2);
    const int64_t firstPart = fft / 2 + 1024;
    e.Run (e.Spread (Channel (x.begin(), x.begin() + firstPart)), 512);

    const float sentinel = 12345.0f;
    // Sixteen cells more than a spectrum needs, all holding a value no power spectrum of this tone
    // reaches, so a write past the end shows up as a changed cell instead of as memory damage.
    std::vector<float> row ((size_t) bins + 16, sentinel);
    float* rows[1] = { row.data() };

    // Without a capacity nothing is copied, and the spectrum stays ready.
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, nullptr), 0);
    EXPECT_EQ (row[0], sentinel);

    // A caller with a stale, smaller size gets no more than it holds.
    int count = 100;
    // The count goes in as the capacity of each row and comes out as the number of bins written.
    // Capacity 100 cuts the row after bin 99, and the spectrum counts as read although most of its
    // bins were not handed out.
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 1);
    EXPECT_EQ (count, 100);
    EXPECT_NE (row[99], sentinel);
    for (size_t i = 100; i < row.size(); ++i)
        ASSERT_EQ (row[i], sentinel) << i;
    count = 100;
    // The return value says whether something was copied. With nothing ready the count is set to
    // 0, so a caller that looks at the count alone also sees an empty result.
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 0);
    EXPECT_EQ (count, 0);

    // The next spectrum of a full window, read whole: the tone's bin holds A^2.
    e.Run (e.Spread (Channel (x.begin() + firstPart, x.end())), 512);
    count = (int) row.size();
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 1);
    EXPECT_EQ (count, bins);
    EXPECT_EQ (row[(size_t) bins], sentinel);
    // The bins hold power: an amplitude of 0.5 reads 0.25. The tone makes a whole number of cycles
    // in the window, 683, so its energy is not smeared, and bin 600, 83 bins away, has to stay
    // below 1e-6.
    EXPECT_NEAR (row[683], 0.25, 0.005);
    EXPECT_LT (row[600], 1e-6);
    count = (int) row.size();
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 0);
}

TEST (VmRestCDispatcher, OpcodesOutsideTheTableDoNothing)
{
    Engine e (48000.0f, 2);
    for (int op : { 0, 120, 135, 1000, -1 })
    {
        unsigned char out[64];
        // The pattern is neither all zeros nor all ones, so an opcode that merely clears or zeroes
        // its output would be caught as well.
        memset (out, 0xA5, sizeof out);
        int count = 4;
        EXPECT_EQ (e.container.Dispatcher (op, 0, 0, out, &count), 0) << op;
        for (unsigned char b : out)
            ASSERT_EQ (b, 0xA5) << op;
        // An opcode that is not known leaves the count as it was. This differs from a known opcode
        // with nothing to deliver, which sets it to 0.
        EXPECT_EQ (count, 4) << op;
    }
}

// Readers on the editor's thread while the audio thread processes: levels
// and spectra cross threads without a data race.
TEST (VmRestCDispatcherThreads, LevelsAndSpectrumWhileProcessing)
{
    Engine e (48000.0f, 2);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecHumEnable, 1.0f);
    e.container.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr);
    SpectDataSize size = {};
    e.container.Dispatcher (OpGetAnalyserSize, 0, 0, &size, nullptr);
    // Sized before the reader starts and not resized afterwards: the thread works on a raw pointer
    // into this buffer.
    std::vector<float> row ((size_t) size.fftSize / 2 + 1);

    std::atomic<bool> done { false };
    std::atomic<int> spectra { 0 };
    std::atomic<int> valid { 0 };
    // The thread captures the engine, the buffer and the counters by reference, so it must be
    // joined before any of them goes out of scope. No ASSERT may stand between here and the join,
    // because its early return would destroy a joinable std::thread, which ends the program.
    std::thread reader ([&] {
        float* rows[1] = { row.data() };
        while (! done.load())
        {
            VmRestOutputLevels levels;
            e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
            valid += levels.valid;
            int count = (int) row.size();
            // The opcode returns 1 for a copied spectrum and 0 otherwise, so the sum counts
            // spectra. Its parity drives the next call, which moves the analyser tap to the other
            // side of the hum stage after each spectrum received, while audio is running.
            spectra += e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count);
            e.container.Dispatcher (OpSetAnalyserMode, 1, spectra % 2, nullptr, nullptr);
            std::this_thread::yield();
        }
    });
    // At least 400 blocks, and on until the reader, which a loaded machine
    // may leave waiting, has met both kinds of data (up to a bound only a
    // reader that never meets them reaches).
    const Channel tone = MakeTones ({ { 440.0, 0.3, 0.0 }, { 60.0, 0.1, 0.0 } }, 48000.0, 480);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    // 400 blocks of 480 samples are 4 seconds of audio but may pass in far less real time. That is
    // why the loop also waits on the reader's counters and not on a number of blocks alone.
    for (int block = 0; block < 400 || ((spectra == 0 || valid == 0) && std::chrono::steady_clock::now() < end); ++block)
        e.Run (e.Spread (tone), 480);
    done.store (true);
    reader.join();
    EXPECT_GT (spectra, 0);
    EXPECT_GT (valid, 0);
}

// ---------------------------------------------------------------------------
// Audio

TEST (VmRestCAudio, FreshChainPassesAudioUnchanged)
{
    for (int channels : { 1, 2 })
    {
        Engine e (48000.0f, channels);
        Signal in ((size_t) channels);
        // A seed per channel makes the two signals different, so exchanged or mixed channels
        // cannot pass the comparison.
        for (int c = 0; c < channels; ++c)
            in[(size_t) c] = Noise (9000, 7u + (unsigned) c, 1.0f);
        // The output sets samples below 1e-10 in magnitude to zero, which is the one change a
        // fresh chain makes to audio. 5e-11 has to come out as 0 and 2e-10, just above the limit,
        // has to come out untouched.
        in[0][100] = 5e-11f;   // below the meter's flush threshold
        in[0][101] = 2e-10f;
        // Blocks of 333 do not divide evenly into the chain's own blocks of 256, so the result
        // must not depend on a host that uses matching sizes.
        const Signal out = e.Run (in, 333);
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < in[0].size(); ++i)
            {
                const float expected = (c == 0 && i == 100) ? 0.0f : in[(size_t) c][i];
                ASSERT_EQ (out[(size_t) c][i], expected) << c << " " << i;
            }
    }
}

TEST (VmRestCAudio, HumStageWithNothingEnabledIsBitExact)
{
    Engine e (44100.0f, 2);
    e.Set (RecTarvexEnable, 1.0f);
    // The buzz values are changed while the buzz filter itself stays off. Settings of a part that
    // is switched off must not reach the audio, not even in the last bit.
    e.Set (RecBuzzFreq, 50.0f);
    e.Set (RecBuzzWidth, 20.0f);
    const Signal in = { Noise (20000, 3, 0.8f), Noise (20000, 4, 0.8f) };
    // The comparison covers the run from its first sample, without any settling time. With all
    // gains at 0 dB the stage has to be transparent from the start.
    const Signal out = e.Run (in, 512);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[0].size(); ++i)
            ASSERT_EQ (out[(size_t) c][i], in[(size_t) c][i]) << c << " " << i;
}

// Each harmonic of a steady hum at least 100 dB down from 1.5 s, while the
// program tone keeps its level.
TEST (VmRestCAudio, HumRemovalAtEveryRate)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
        for (double f0 : { 50.0, 60.0 })
        {
            SCOPED_TRACE (std::to_string ((int) fs) + " Hz, hum " + std::to_string ((int) f0));
            Engine e (fs, 2);
            e.Set (RecTarvexEnable, 1.0f);
            e.Set (RecHumEnable, 1.0f);
            e.Set (RecHumFreq, (float) f0);
            e.Set (RecHumHarm, 10.0f);
            e.Set (RecHumWidth, 0.1f);
            const double humAmp = 0.05;
            const double toneAmp = 0.25;
            const int64_t length = (int64_t) (2.0 * fs);
            std::vector<Tone> tones = HumTones (f0, 10, humAmp);
            tones.push_back ({ 1000.0, toneAmp, 0.1 });
            // Both channels start out with the same tones; the right one is replaced below by a
            // version with other phases. This shows that the notches do not depend on how the
            // harmonics are aligned.
            Signal in = { MakeTones (tones, fs, length), MakeTones (tones, fs, length) };
            // The right channel's hum has other phases.
            std::vector<Tone> right = HumTones (f0, 10, humAmp, 1.1);
            right.push_back ({ 1000.0, toneAmp, 0.7 });
            in[1] = MakeTones (right, fs, length);
            const Signal out = e.Run (in, 512);

            // The first 1.5 seconds let the narrow notches settle. The half second after them
            // holds whole cycles of every component, 25 for 50 Hz, 30 for 60 Hz and 500 for 1 kHz,
            // so the correlation separates them without leakage; a window of another length could
            // report the programme tone as remaining hum.
            const int64_t begin = (int64_t) (1.5 * fs);
            const int64_t window = (int64_t) (0.5 * fs);
            for (int c = 0; c < 2; ++c)
            {
                for (int k = 1; k <= 10; ++k)
                {
                    const double a = ToneAmplitude (out[(size_t) c].data(), begin, window, f0 * k, fs);
                    // 100 dB under an amplitude of 0.05 is a peak of 5e-7. The limit applies to
                    // every harmonic on its own, so a single notch that is slightly off frequency
                    // fails.
                    EXPECT_LT (Db (a / humAmp), -100.0) << "channel " << c << " harmonic " << k;
                }
                const double t = ToneAmplitude (out[(size_t) c].data(), begin, window, 1000.0, fs);
                // The highest notch lies at 500 or 600 Hz, below the tone. Its skirt may take a
                // little off the tone, and 0.06 dB, about 0.7 percent, is what is allowed.
                EXPECT_LT (std::fabs (Db (t / toneAmp)), 0.06) << "channel " << c;
            }
        }
}

TEST (VmRestCAudio, BuzzRemovalNotchesTheTeethAndPassesBetween)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecBuzzEnable, 1.0f);
    e.Set (RecBuzzFreq, 60.0f);
    e.Set (RecBuzzWidth, 40.0f);
    const int64_t length = (int64_t) fs;
    std::vector<Tone> teeth = HumTones (60.0, 20, 0.02);
    // Each of these lies half-way between two teeth of the 60 Hz comb: 90 is 1.5 times 60, 450 is
    // 7.5 times and 1230 is 20.5 times. This is where a comb of notches has to pass the signal.
    const std::vector<Tone> between = { { 90.0, 0.1, 0.2 }, { 450.0, 0.1, 0.4 }, { 1230.0, 0.1, 0.9 } };
    std::vector<Tone> all = teeth;
    all.insert (all.end(), between.begin(), between.end());
    const Signal out = e.Run (Signal (1, MakeTones (all, fs, length)), 256);
    const int64_t begin = (int64_t) (0.5 * fs);
    const int64_t window = (int64_t) (0.5 * fs);
    // The window of half a second contains whole cycles of the teeth and of the tones between
    // them, for example 30 at 60 Hz and 615 at 1230 Hz, so one signal can serve for both
    // measurements.
    for (const Tone& t : teeth)
        EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, t.freq, fs) / t.amp), -100.0) << t.freq;
    for (const Tone& t : between)
        EXPECT_NEAR (Db (ToneAmplitude (out[0].data(), begin, window, t.freq, fs) / t.amp), 0.0, 0.01) << t.freq;
}

TEST (VmRestCAudio, BandLimitTakesTheNearestTabledCutoff)
{
    const struct
    {
        float fs;
        float freq;
    } cases[] = { { 48000.0f, 1000.0f }, { 48000.0f, 80.0f }, { 44100.0f, 12345.0f }, { 96000.0f, 20.0f } };
    for (const auto& k : cases)
    {
        Engine e (k.fs, 2);
        e.Set (RecTarvexEnable, 1.0f);
        e.Set (RecLoEnable, 1.0f);
        e.Set (RecHiEnable, 1.0f);
        e.Set (RecLoFreq, k.freq);
        e.Set (RecHiFreq, k.freq);
        // Silence is enough here. The run only serves to let the chain take the records over; the
        // filter's cut-off index is what gets compared, not the audio.
        e.Run (e.Spread (Channel (1024, 0.0f)), 256);
        const BandLimitFilter* bl = e.container.GetChain()->GetHumBuzz()->GetBandLimit();
        // One expected value serves both filters because the low-pass and the high-pass choose
        // from the same list of cut-offs. The index depends on the rate, so the engine's rate goes
        // into the search.
        const int expected = BandLimitNearestCutoff (BandLimitTypeTable[0].design, k.freq, k.fs);
        EXPECT_EQ (bl->lowpassIndex, expected) << k.fs << " " << k.freq;
        EXPECT_EQ (bl->highpassIndex, expected) << k.fs << " " << k.freq;
    }
    // The table's semitone grid at 48000 Hz.
    Engine e (48000.0f, 1);
    e.Set (RecTarvexEnable, 1.0f);
    // The low-pass is left switched off here, and its index still has to follow the frequency. The
    // literal 92 below anchors the list itself: in the loop above, expected and actual value come
    // from the same table and could shift together unnoticed.
    e.Set (RecLoFreq, 1000.0f);
    e.Run (e.Spread (Channel (256, 0.0f)), 256);
    EXPECT_EQ (e.container.GetChain()->GetHumBuzz()->GetBandLimit()->lowpassIndex, 92);
}

TEST (VmRestCAudio, BandLimitsFilterTheirBands)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecLoEnable, 1.0f);
    e.Set (RecLoFreq, 4000.0f);
    e.Set (RecHiEnable, 1.0f);
    e.Set (RecHiFreq, 200.0f);
    // One tone in each region: 40 Hz under the high-pass at 200, 1 kHz in the pass band and 12 kHz
    // above the low-pass at 4000. All three make whole cycles in the last half second, so they can
    // be measured separately.
    const std::vector<Tone> tones = { { 40.0, 0.2, 0.0 }, { 1000.0, 0.2, 0.5 }, { 12000.0, 0.2, 1.0 } };
    const Signal out = e.Run (Signal (1, MakeTones (tones, fs, (int64_t) fs)), 512);
    const int64_t begin = 24000;
    const int64_t window = 24000;
    EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, 40.0, fs) / 0.2), -85.0);
    EXPECT_NEAR (Db (ToneAmplitude (out[0].data(), begin, window, 1000.0, fs) / 0.2), 0.0, 0.2);
    EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, 12000.0, fs) / 0.2), -85.0);
}

// Enabling, moving or disabling a cut-off over a tone cross-fades the old
// filter against the new one over exactly one interpolation length, without
// a click.
TEST (VmRestCAudio, BandLimitChangesCrossFadeOverTheInterpolationLength)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> setup;
        RecordWrite change;   // position filled in below
        // Tells which way the tone goes through the change. It selects both the envelope the
        // samples must stay under and the expected levels before and after.
        bool toneFadesOut;
    };
    // In all three cases a low-pass at 100 Hz is what blocks the 1 kHz tone. "move" starts from an
    // enabled filter at 20000 Hz, which passes it, "enable" switches on one that is already tuned,
    // and "disable" goes back from blocked to passed.
    const Case cases[] = {
        { "move", { { RecLoFreq, 20000 }, { RecLoEnable, 1 } }, { 0, RecLoFreq, 100 }, true },
        { "enable", { { RecLoFreq, 100 } }, { 0, RecLoEnable, 1 }, true },
        { "disable", { { RecLoFreq, 100 }, { RecLoEnable, 1 } }, { 0, RecLoEnable, 0 }, false },
    };
    for (float fs : { 44100.0f, 48000.0f })
        for (const Case& k : cases)
        {
            SCOPED_TRACE (std::string (k.name) + " at " + std::to_string ((int) fs));
            // Ten milliseconds at either rate. The length is written out here instead of read from
            // the code under test, so a change of the fade length is noticed.
            const int64_t l = fs == 44100.0f ? 441 : 480;
            const double f = 1000.0;
            const double amp = 0.5;
            Engine e (fs, 1);
            e.Set (RecTarvexEnable, 1.0f);
            for (const auto& s : k.setup)
                e.Set (s.first, s.second);
            // The change meets a zero crossing of the tone (200 cycles in).
            const int64_t at = (int64_t) (fs / 5.0f);
            // The case is shared by both rates, so a copy receives the position: sample 8820 at
            // 44100 Hz and 9600 at 48000 Hz.
            RecordWrite change = k.change;
            change.position = at;
            const Channel x = MakeTones ({ { f, amp, 0.0 } }, fs, 20000);
            const Signal out = e.Run (Signal (1, x), 64, { change });
            const Channel& y = out[0];
            const double before = Db (ToneAmplitude (y.data(), at - 4410, 4410, f, fs) / amp);
            // Measured from the first sample after the fade. The 4410 samples hold 100 whole
            // cycles at 44100 Hz but 91.875 at 48000 Hz, which adds a small error that the
            // tolerances leave room for.
            const double after = Db (ToneAmplitude (y.data(), at + l, 4410, f, fs) / amp);
            for (int64_t j = 0; j < l; ++j)
            {
                // The largest share the tone may still have, or may already have, at sample j of
                // the fade. At j = 240 of 480 that is one half, so a tone of 0.5 has to stay
                // within 0.25 plus the 0.01 allowance. A longer fade or a late start breaks the
                // limit.
                const double envelope = k.toneFadesOut ? 1.0 - (double) j / (double) l : (double) j / (double) l;
                ASSERT_LE (std::fabs (y[(size_t) (at + j)]), amp * envelope + 0.01) << j;
            }
            if (k.toneFadesOut)
            {
                EXPECT_NEAR (before, 0.0, 0.15);
                EXPECT_LT (after, -60.0);
            }
            else
            {
                EXPECT_LT (before, -60.0);
                EXPECT_NEAR (after, 0.0, 0.01);
            }
            // Half-way through, the tone is half there.
            EXPECT_NEAR (MaxAbs (y, at + l / 2 - 24, at + l / 2 + 24), 0.5 * amp, 0.1 * amp);
            // The steepest step of the unaltered tone, about 0.065 at 48000 Hz. The fade's own
            // slope adds up to 0.5 / 480, roughly 0.001 per sample, which fits in the 5 percent; a
            // hard switch away from a zero crossing would not.
            const double sineStep = 2.0 * std::sin (kPi * f / fs) * amp;
            EXPECT_LE (MaxStep (y, at - 100, at + l + 100), sineStep * 1.05);
        }
}

// ---------------------------------------------------------------------------
// Switching

namespace
{
// Output of a DC input of 0.5 through a switch at sample `at`.
Channel SwitchedDc (float fs, std::vector<RecordWrite> setup, RecordWrite change, int block)
{
    // Builds an engine per call, so no state is left over from an earlier switch. The positions in
    // setup are ignored: these writes are made before the first sample, and only the change is
    // placed in time by Run.
    Engine e (fs, 1);
    for (const RecordWrite& w : setup)
        e.Set (w.record, w.value);
    const Signal out = e.Run (Signal (1, Channel (4000, 0.5f)), block, { change });
    return out[0];
}

// The output holds `from` until at, moves linearly to `to` over exactly l
// samples, and holds `to` from then on.
void ExpectLinearFade (const Channel& y, int64_t at, int64_t l, double from, double to)
{
    // Needs at least 100 samples before the switch and a signal that goes on past at + l. The
    // callers switch at 1000 in 4000 samples.
    for (int64_t i = at - 100; i < at; ++i)
        ASSERT_NEAR (y[(size_t) i], from, 1e-6) << i;
    // The sample at the switch itself still has the old value, and the last one of the fade is one
    // step short of the new. For a fade from 0.5 to 0.1256 over 480 samples, sample 240 has to
    // read 0.3128.
    for (int64_t j = 0; j < l; ++j)
        ASSERT_NEAR (y[(size_t) (at + j)], from + (to - from) * (double) j / (double) l, 5e-5) << j;
    for (int64_t i = at + l; i < (int64_t) y.size(); ++i)
        ASSERT_NEAR (y[(size_t) i], to, 1e-6) << i;
}
} // namespace

TEST (VmRestCSwitching, EverySwitchFadesOverOneSegment)
{
    // About 0.2512. The gain gives the hum stage a level of its own: a DC of 0.5 leaves it as
    // 0.1256. At 0 dB the stage and the dry path would be equal and a fade between them could not
    // be seen.
    const double humGain = std::pow (10.0, -12.0 / 20.0);   // "Tarvex gain" -12 dB
    for (float fs : { 44100.0f, 48000.0f })
        for (int block : { 1, 37, 256 })
        {
            SCOPED_TRACE (std::to_string ((int) fs) + " Hz, blocks of " + std::to_string (block));
            const int64_t l = fs == 44100.0f ? 441 : 480;
            const int64_t at = 1000;
            const std::vector<RecordWrite> humGainSetup = { { 0, RecTarvexGain, -12.0f } };

            // Hum stage on, then off.
            ExpectLinearFade (SwitchedDc (fs, humGainSetup, { at, RecTarvexEnable, 1.0f }, block), at, l, 0.5,
                              0.5 * humGain);
            // The same gain with the stage already running, used as the starting point for
            // switching it off, for the master switch and for the monitor.
            std::vector<RecordWrite> humOn = humGainSetup;
            humOn.push_back ({ 0, RecTarvexEnable, 1.0f });
            ExpectLinearFade (SwitchedDc (fs, humOn, { at, RecTarvexEnable, 0.0f }, block), at, l, 0.5 * humGain,
                              0.5);

            // Master off over the running hum stage, then back on.
            ExpectLinearFade (SwitchedDc (fs, humOn, { at, RecEnable, 0.0f }, block), at, l, 0.5 * humGain, 0.5);
            // The stage's own switch stays on underneath. Turning the master back on must
            // therefore return to the stage's level of 0.1256 and not to the dry signal.
            std::vector<RecordWrite> masterOff = humOn;
            masterOff.push_back ({ 0, RecEnable, 0.0f });
            ExpectLinearFade (SwitchedDc (fs, masterOff, { at, RecEnable, 1.0f }, block), at, l, 0.5,
                              0.5 * humGain);

            // Hum monitor on: a DC input carries nothing the module removes.
            ExpectLinearFade (SwitchedDc (fs, humOn, { at, RecTarvexMon, 1.0f }, block), at, l, 0.5 * humGain,
                              0.0);
        }
}

TEST (VmRestCSwitching, ValuesArrivingDuringASegmentWaitForItsEnd)
{
    const float fs = 48000.0f;
    const int64_t l = 480;
    const int64_t at = 1000;
    Engine e (fs, 1);
    e.Set (RecTarvexGain, -12.0f);
    const double humGain = std::pow (10.0, -12.0 / 20.0);
    const double gain = std::pow (10.0, -6.0 / 20.0);
    // Host blocks of one sample matter here. The waiting value is taken by the next host block,
    // and with this size that block starts exactly one sample after the closing one; larger blocks
    // would move the start of the ramp.
    const Signal out = e.Run (Signal (1, Channel (3000, 0.5f)), 1,
                              { { at, RecTarvexEnable, 1.0f }, { at + 100, RecGain, -6.0f } });
    const Channel& y = out[0];
    // The segment runs undisturbed. Its closing command runs in the block
    // of sample at + l, so "Gain" is taken by the next block and ramps from
    // there over one length.
    for (int64_t j = 0; j < l; ++j)
        ASSERT_NEAR (y[(size_t) (at + j)], 0.5 + (0.5 * humGain - 0.5) * (double) j / (double) l, 5e-5) << j;
    // In numbers: the fade starts at 1000, its closing command runs at 1480, and the gain is taken
    // at 1481. Sample 1480 still reads 0.1256, and the ramp ends at 1961 with 0.0629, which is the
    // same level lowered by another 6 dB.
    const int64_t taken = at + l + 1;
    EXPECT_NEAR (y[(size_t) (taken - 1)], 0.5 * humGain, 1e-6);
    for (int64_t j = 0; j < l; ++j)
        ASSERT_NEAR (y[(size_t) (taken + j)], 0.5 * humGain * (1.0 + (gain - 1.0) * (double) j / (double) l), 5e-5)
            << j;
    EXPECT_NEAR (y[(size_t) (taken + l)], 0.5 * humGain * gain, 1e-6);
}

// Host bypass switches "Tarvex Enable" off: with only the hum monitor on the
// output must then become the dry input, and the monitor again when the
// stage comes back.
TEST (VmRestCSwitching, BypassedHumStageGivesTheDryInputWhileMonitoring)
{
    const float fs = 48000.0f;
    const int64_t l = 480;
    Engine e (fs, 1);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecHumEnable, 1.0f);
    e.Set (RecHumFreq, 60.0f);
    e.Set (RecTarvexMon, 1.0f);
    const double humAmp = 0.1;
    const double toneAmp = 0.4;
    std::vector<Tone> tones = HumTones (60.0, 1, humAmp);
    tones.push_back ({ 1000.0, toneAmp, 0.0 });
    // Three parts: one second with the monitor, one second bypassed, and one and a half seconds
    // after the return, of which the last half second is measured once the notch has settled
    // again.
    const int64_t off = 48000;
    const int64_t on = 96000;
    const Channel x = MakeTones (tones, fs, 168000);
    const Signal out = e.Run (Signal (1, x), 256, { { off, RecTarvexEnable, 0.0f }, { on, RecTarvexEnable, 1.0f } });
    const Channel& y = out[0];

    // Monitoring: the removed hum; of the program only the notch's tail.
    EXPECT_LT (Db (ToneAmplitude (y.data(), off - 24000, 24000, 1000.0, fs) / toneAmp), -30.0);
    EXPECT_NEAR (Db (ToneAmplitude (y.data(), off - 24000, 24000, 60.0, fs) / humAmp), 0.0, 0.1);
    // Bypassed: exactly the input once the segment has run, and no silence
    // on the way there.
    for (int64_t i = off + l; i < on; ++i)
        ASSERT_EQ (y[(size_t) i], x[(size_t) i]) << i;
    // Over the 480 samples of the change the output must keep an RMS above 0.05. The hum alone has
    // an RMS of 0.07 over a cycle, so a monitor that faded to silence before the dry signal came
    // in would fall short.
    double energy = 0.0;
    for (int64_t i = off; i < off + l; ++i)
        energy += (double) y[(size_t) i] * y[(size_t) i];
    EXPECT_GT (std::sqrt (energy / (double) l), 0.05);
    // Back to the monitor: the program fades out within the segment.
    EXPECT_LT (Db (ToneAmplitude (y.data(), on + l, 24000, 1000.0, fs) / toneAmp), -30.0);
    // One second after the switch rather than directly after it: the extraction of the hum needs
    // time to build up again, while the programme tone has to be gone as soon as the segment ends.
    EXPECT_NEAR (Db (ToneAmplitude (y.data(), on + 48000, 24000, 60.0, fs) / humAmp), 0.0, 0.1);
    // No click anywhere.
    const double bound = StepBound (tones, fs) * 1.05;
    // The bound is the steepest step of the two tones together plus 5 percent, about 0.056. It is
    // checked over the whole signal, including both switches.
    EXPECT_LE (MaxStep (y, 1, (int64_t) y.size()), bound);
}

TEST (VmRestCSwitching, HumMonitorAloneDoesNotSilenceABypassedStage)
{
    Engine e (48000.0f, 2);
    e.Set (RecTarvexMon, 1.0f);
    const Signal in = { Noise (5000, 11, 0.5f), Noise (5000, 12, 0.5f) };
    const Signal out = e.Run (in, 128);
    EXPECT_EQ (out, in);
    // A monitor switch counts only while its stage is on. If the chain took the switch alone as
    // monitoring, this output would carry what a stage that is off removes, which is nothing.
    EXPECT_FALSE (e.container.GetChain()->IsMonitoring());
}

// "Tarvex mon" gives what the module takes out, scaled by both monitor gains:
// the removed hum with inverted polarity, the removed buzz as it is.
TEST (VmRestCMonitor, TarvexMonCarriesWhatTheModuleRemovesScaledByItsGains)
{
    const float fs = 48000.0f;
    // The module's monitor gain and the main monitor gain multiply: -6 dB and +3 dB give -3 dB, a
    // factor of 0.708.
    const double monGain = std::pow (10.0, -6.0 / 20.0) * std::pow (10.0, 3.0 / 20.0);
    std::vector<Tone> tones = HumTones (50.0, 1, 0.05);
    tones.push_back ({ 170.0 * 7, 0.05, 0.3 });   // a buzz harmonic
    tones.push_back ({ 1105.0, 0.3, 0.0 });       // program, half-way between buzz teeth
    const Channel x = MakeTones (tones, fs, 48000);

    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> settings;
        double sign;   // monitor = sign * (input - main output) * gains
    };
    const Case cases[] = {
        { "hum", { { RecHumEnable, 1 }, { RecHumFreq, 50 } }, -1.0 },
        { "buzz", { { RecBuzzEnable, 1 }, { RecBuzzFreq, 170 } }, 1.0 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        // Two engines with the same settings, differing in the monitor switch alone. The first
        // supplies the processed signal, from which the removed part is worked out as input minus
        // output, and the second supplies the monitor signal to compare with it.
        Engine plain (fs, 1);
        Engine monitored (fs, 1);
        for (Engine* e : { &plain, &monitored })
        {
            e->Set (RecTarvexEnable, 1.0f);
            e->Set (RecTarvexMonGain, -6.0f);
            e->Set (RecMonGain, 3.0f);
            for (const auto& s : k.settings)
                e->Set (s.first, s.second);
        }
        monitored.Set (RecTarvexMon, 1.0f);
        const Channel y = plain.Run (Signal (1, x), 512)[0];
        const Channel m = monitored.Run (Signal (1, x), 512)[0];
        double worst = 0.0;
        // The sign is -1 for hum, so the expected monitor is output minus input there, and +1 for
        // buzz. The comparison runs over every sample, with the filters still settling at the
        // start, so it also checks that both engines run in step.
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::fabs (m[i] - k.sign * (x[i] - y[i]) * monGain));
        EXPECT_LT (worst, 1e-5);
        // Without this, the test would pass if nothing were removed and the monitor were silent.
        // The removed tone of 0.05 arrives at about 0.035.
        EXPECT_GT (MaxAbs (m, 24000, 48000), 0.02);
    }
}

// ---------------------------------------------------------------------------
// The steady path, pinned against the plain composition of its parts (band
// limit, notch banks, combs and gains run on their own): the wiring of the
// chain and the module must not change a sample.

namespace
{
// These values are used twice, as records in PinSettings and as direct settings in
// PlainComposition, and both sides have to agree. The number of harmonics and the four gains are
// written out in both functions, so a change to one of them must be made in the other too.
constexpr float kPinLowpass = 9000.0f;
constexpr float kPinHighpass = 45.0f;
constexpr float kPinHum = 50.0f;
constexpr float kPinWidth = 0.12f;
constexpr float kPinBuzz = 100.0f;
constexpr float kPinBuzzWidth = 30.0f;

float DbGain (double db)
{
    // Rounded to float before it is used as a factor. The outputs are compared byte by byte, and a
    // product formed in double precision could differ in its last bit.
    return (float) std::pow (10.0, db / 20.0);
}

void PinSettings (Engine& e, bool monitor)
{
    // All of this is written before the first block. PlainComposition has the same settings in
    // force from sample 0, so the chain must adopt them at once and not fade into them.
    const std::pair<int, float> settings[] = {
        { RecTarvexEnable, 1 },           { RecHumEnable, 1 },         { RecHumFreq, kPinHum },
        { RecHumHarm, 10 },               { RecHumWidth, kPinWidth },  { RecBuzzEnable, 1 },
        { RecBuzzFreq, kPinBuzz },        { RecBuzzWidth, kPinBuzzWidth }, { RecLoEnable, 1 },
        { RecLoFreq, kPinLowpass },       { RecHiEnable, 1 },          { RecHiFreq, kPinHighpass },
        { RecTarvexGain, -3 },            { RecGain, 2 },              { RecTarvexMonGain, -2 },
        { RecMonGain, 1 },                { RecTarvexMon, monitor ? 1.0f : 0.0f },
    };
    for (const auto& s : settings)
        e.Set (s.first, s.second);
}

// Runs the parts by hand, in one call each over the full length, in the order band limit, hum
// notches, buzz comb, gains, flush. Handles at most two channels, the size of the pointer arrays
// below.
Signal PlainComposition (float fs, const Signal& in, bool monitor)
{
    const int n = (int) in.size();
    const int length = (int) in[0].size();
    BandLimitFilter* bl = BandLimitCreate (n, fs);
    BandLimitSetLowpassFreq (bl, kPinLowpass, false);
    BandLimitSetLowpassEnable (bl, true, false);
    BandLimitSetHighpassFreq (bl, kPinHighpass, false);
    BandLimitSetHighpassEnable (bl, true, false);
    BandLimitComplement* complement = BandLimitComplementCreate (n, fs);
    BandLimitComplementSetLowpassFreq (complement, kPinLowpass, false);
    BandLimitComplementSetLowpassEnable (complement, true, false);
    BandLimitComplementSetHighpassFreq (complement, kPinHighpass, false);
    BandLimitComplementSetHighpassEnable (complement, true, false);
    // Removal and extraction are separate banks with filter states of their own. They get
    // identical settings, so that what one takes out is what the other hands to the monitor.
    HumNotchBank* removal = HumNotchBankCreate (fs, n, HUM_NOTCH_REMOVAL);
    HumNotchBank* extraction = HumNotchBankCreate (fs, n, HUM_NOTCH_EXTRACTION);
    for (HumNotchBank* bank : { removal, extraction })
    {
        HumNotchBankSetOff (bank, false, false);
        HumNotchBankSetFrequency (bank, kPinHum, false);
        HumNotchBankSetHarmonics (bank, 10, false);
        HumNotchBankSetWidth (bank, kPinWidth, false);
    }
    // The two combs are local objects and clean up after themselves, unlike the band limits and
    // notch banks, which are freed by hand at the end.
    DeBuzzFx remover (fs, n, DEBUZZ_REMOVAL);
    DeBuzzFx extractor (fs, n, DEBUZZ_EXTRACTION);
    for (DeBuzzFx* comb : { &remover, &extractor })
    {
        FxParamPost (&comb->bypassParam, 0.0f);
        FxParamPost (&comb->frequencyParam, kPinBuzz);
        FxParamPost (&comb->widthParam, kPinBuzzWidth);
    }

    // Four sets of buffers: w is the signal as it passes through the stages, t the part just
    // extracted, m the monitor sum so far and y the result.
    Signal w ((size_t) n, Channel ((size_t) length));
    Signal t ((size_t) n, Channel ((size_t) length));
    Signal m ((size_t) n, Channel ((size_t) length));
    Signal y ((size_t) n, Channel ((size_t) length));
    const float* x[2] = {};
    float *wp[2] = {}, *tp[2] = {}, *mp[2] = {}, *yp[2] = {};
    for (int c = 0; c < n; ++c)
    {
        x[c] = in[(size_t) c].data();
        wp[c] = w[(size_t) c].data();
        tp[c] = t[(size_t) c].data();
        mp[c] = m[(size_t) c].data();
        yp[c] = y[(size_t) c].data();
    }
    BandLimitProcess (bl, x, wp, length);
    if (! monitor)
    {
        // The notch bank works in place, since nothing else needs the band-limited signal on this
        // path.
        HumNotchBankProcess (removal, wp, wp, length);
        remover.DoProcess (wp, yp, length);
        // The two gains are applied one after the other. Merging them into a single factor of -1
        // dB would round differently and break the byte comparison.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                yp[c][i] = DbGain (2.0) * (DbGain (-3.0) * yp[c][i]);
    }
    else
    {
        // Fed from the untouched input, not from the filtered signal: what the band limit removed
        // is no longer present there.
        BandLimitComplementProcess (complement, x, mp, length);
        // Extraction has to come before removal. Both need the band-limited signal, and the
        // removal on the next line overwrites it in place; in the other order the monitor would
        // look for hum in a signal that no longer has any.
        HumNotchBankProcess (extraction, wp, tp, length);
        HumNotchBankProcess (removal, wp, wp, length);
        // The hum part is added to the sum now because t is used again for the buzz part below,
        // which would overwrite it.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                mp[c][i] += tp[c][i];
        // The comb gets the signal after hum removal, as on the main path, so hum that falls on
        // one of its teeth is not counted twice in the monitor. Here 100 Hz is both a hum harmonic
        // and the first tooth.
        extractor.DoProcess (wp, tp, length);
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                yp[c][i] = DbGain (1.0) * (DbGain (-2.0) * (mp[c][i] + tp[c][i]));
    }
    // The same flush the chain applies at its output. Without it, tiny filter tails would remain
    // on this side as non-zero values and the byte comparison would fail.
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < length; ++i)
            if (std::fabs (yp[c][i]) < 1e-10f)
                yp[c][i] = 0.0f;
    BandLimitDestroy (bl);
    BandLimitComplementDelete (complement);
    HumNotchBankDelete (removal);
    HumNotchBankDelete (extraction);
    return y;
}
} // namespace

TEST (VmRestCSteadyPath, EqualsThePlainCompositionOfItsParts)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int channels : { 1, 2 })
            for (bool monitor : { false, true })
                for (int block : { 64, 333, 4096 })
                {
                    SCOPED_TRACE (std::to_string ((int) fs) + " Hz, " + std::to_string (channels) + " channels, "
                                  + (monitor ? "monitor" : "main") + ", blocks of " + std::to_string (block));
                    const int64_t length = 12000;
                    // The tones give every part something to do: ten hum harmonics for the notches
                    // and the comb, 17 Hz below the high-pass, 15 kHz above the low-pass, and
                    // 1234.5 Hz as programme between them.
                    std::vector<Tone> tones = HumTones (kPinHum, 10, 0.03);
                    tones.push_back ({ 1234.5, 0.3, 0.0 });
                    tones.push_back ({ 17.0, 0.2, 0.0 });
                    tones.push_back ({ 15000.0, 0.1, 0.0 });
                    Signal in = { MakeTones (tones, fs, length), Noise (length, 77, 0.4f) };
                    // Keeps the first channel alone for mono, so mono runs on the tones and the
                    // noise is heard in stereo only.
                    in.resize ((size_t) channels);
                    Engine e (fs, channels);
                    PinSettings (e, monitor);
                    // The block sizes matter against PlainComposition, which handles all 12000
                    // samples in one call: equality for 64, 333 and 4096 means that no split
                    // changes the result.
                    const Signal got = e.Run (in, block);
                    const Signal want = PlainComposition (fs, in, monitor);
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ (memcmp (got[(size_t) c].data(), want[(size_t) c].data(),
                                           sizeof (float) * (size_t) length),
                                   0)
                            << "channel " << c;
                }
}

// ---------------------------------------------------------------------------
// Block splits and clicks

namespace
{
// Every switch and record 3 to 17 moved, spaced so that no change meets a
// running fade.
std::vector<RecordWrite> BusySession (int64_t spacing)
{
    // The stages are switched on first, so that the moves after them act on running filters. The
    // master, the module and its monitor are then switched in the middle, and the stages are
    // switched off again near the end.
    const std::vector<std::pair<int, float>> moves = {
        { RecTarvexEnable, 1 },   { RecHumEnable, 1 },      { RecHumHarm, 10 },      { RecBuzzEnable, 1 },
        { RecLoEnable, 1 },       { RecHiEnable, 1 },       { RecHiFreq, 120 },      { RecLoFreq, 5000 },
        { RecHumFreq, 50 },       { RecHumWidth, 0.2f },    { RecBuzzFreq, 50 },     { RecBuzzWidth, 15 },
        { RecTarvexGain, -4 },    { RecTarvexMonGain, 5 },  { RecTarvexMon, 1 },     { RecHumHarm, 3 },
        { RecMonGain, -3 },       { RecLoFreq, 15000 },     { RecTarvexMon, 0 },     { RecGain, 4 },
        { RecHumFreq, 120 },      { RecBuzzWidth, 90 },     { RecBuzzFreq, 185 },    { RecHumWidth, 0.05f },
        { RecEnable, 0 },         { RecEnable, 1 },         { RecTarvexEnable, 0 },  { RecTarvexMon, 1 },
        { RecTarvexEnable, 1 },   { RecTarvexMon, 0 },      { RecHiEnable, 0 },      { RecLoEnable, 0 },
        { RecBuzzEnable, 0 },     { RecHumEnable, 0 },      { RecTarvexGain, 3 },    { RecGain, -2 },
    };
    std::vector<RecordWrite> writes;
    // The first write comes one spacing into the signal. With spacing 2600 the 36 moves fall at
    // 2600 up to 93600, and callers add two more spacings of signal for the last change to run
    // out.
    int64_t at = spacing;
    for (const auto& m : moves)
    {
        writes.push_back ({ at, m.first, m.second });
        at += spacing;
    }
    return writes;
}
} // namespace

// Writes land at the same samples whatever the split; they are spaced so that
// none arrives while a fade runs (a value that waits is taken at the next
// host block, so its timing follows the host's blocks).
TEST (VmRestCBlocks, OutputIsTheSameForAnyHostBlockSplit)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        // 2600 samples are 27 ms at 96000 Hz and longer at the lower rates, against switching
        // segments of 10 ms. A smaller spacing could let a write fall into a running fade, where
        // its timing depends on the host's blocks.
        const std::vector<RecordWrite> writes = BusySession (2600);
        const int64_t length = 2600 * (int64_t) (writes.size() + 2);
        std::vector<Tone> tones = HumTones (60.0, 6, 0.05);
        tones.push_back ({ 700.0, 0.3, 0.0 });
        Signal in = { MakeTones (tones, fs, length), Noise (length, 5, 0.3f) };
        Signal reference;
        // The first size supplies the reference and the others are compared with it. Size 1 is the
        // hardest case, since every sample is then a host block of its own.
        for (int block : { 4096, 256, 37, 1 })
        {
            Engine e (fs, 2);
            e.container.Dispatcher (OpSetAnalyserMode, 1, 0, nullptr, nullptr);
            const Signal out = e.Run (in, block, writes);
            if (reference.empty())
            {
                reference = out;
                continue;
            }
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (memcmp (out[(size_t) c].data(), reference[(size_t) c].data(),
                                   sizeof (float) * (size_t) length),
                           0)
                    << fs << " Hz, blocks of " << block << ", channel " << c;
        }
    }
}

// Toggling every switch and moving every host record while a sine plays
// makes no sample-to-sample step larger than the sine itself could make.
TEST (VmRestCBlocks, NoClickWhileEverythingMoves)
{
    for (float fs : { 44100.0f, 48000.0f })
    {
        const double f = 330.0;
        const double amp = 0.25;
        const std::vector<RecordWrite> writes = BusySession (1500);
        const int64_t length = 1500 * (int64_t) (writes.size() + 2);
        Engine e (fs, 2);
        const Channel x = MakeTones ({ { f, amp, 0.0 } }, fs, length);
        const Signal out = e.Run (e.Spread (x), 256, writes);
        for (int c = 0; c < 2; ++c)
        {
            const Channel& y = out[(size_t) c];
            // Measured on the output, because the gains moved along the way make it louder than
            // the input; a bound taken from the input's 0.25 would reject a clean sine that is
            // merely amplified.
            const double peak = MaxAbs (y, 0, length);
            const double bound = 2.0 * std::sin (kPi * f / fs) * peak;
            EXPECT_LE (MaxStep (y, 1, length), bound * 1.02) << fs << " Hz, channel " << c;
            // A chain that had gone silent would have no steps and would pass the click check, so
            // the output must reach at least half the input's amplitude.
            EXPECT_GT (peak, 0.5 * amp);
        }
    }
}

// ---------------------------------------------------------------------------
// Records of the click, crack, noise and gate stages

namespace
{
struct StageRecordRow
{
    int index;
    std::string name;
    // Default and starting value are kept apart because they differ for "Valdet enable", which has
    // the default 1 but is 0 after creation.
    float min, max, def, value;
    const FxUIParamType* type;
    int flags;
    const FxParam* target;
};

// Needs the chain because the targets are addresses of its members. The rows are thus valid for
// this chain alone and must be built again after another creation.
std::vector<StageRecordRow> StageRecordTable (RestFx* chain)
{
    RestGate* g = chain->GetGate();
    std::vector<StageRecordRow> rows = {
        { 18, "Kelpon Enable", 0, 1, 0, 0, &OnOffType, 4, &chain->clickModuleEnable },
        { 19, "Kelpon mon", 0, 1, 0, 0, &OnOffType, 4, &chain->clickMonitor },
        { 20, "Click enable", 0, 1, 0, 0, &OnOffType, 4, &chain->clickEnable },
        { 21, "Click thresh", 4, 20, 10, 10, &DbType, 0, &chain->clickThreshold },
        { 22, "Click time", 0.5f, 10, 2, 2, &MsecType, 0, &chain->clickTime },
        { 23, "Crack enable", 0, 1, 0, 0, &OnOffType, 4, &chain->crackEnable },
        { 24, "Crack thresh", 18, 40, 24, 24, &DbType, 0, &chain->crackThreshold },
        { 25, "Onset bypass", 0, 1, 1, 1, &OnOffType, 4, &chain->onsetBypass },
        { 26, "Onset thresh", 4, 40, 12, 12, &DbType, 0, &chain->onsetThreshold },
        { 27, "Kelpon gain", -12, 12, 0, 0, &DbType, 0, &chain->clickModuleGain },
        { 28, "Kelpon mon gain", -12, 12, 0, 0, &DbType, 0, &chain->clickMonitorGain },
        { 29, "Sumbra enable", 0, 1, 0, 0, &OnOffType, 4, &chain->noiseEnable },
        { 30, "Sumbra mon", 0, 1, 0, 0, &OnOffType, 4, &chain->noiseMonitor },
        { 31, "Noise thresh", 0, 40, 9, 9, &DbType, 0, &chain->noiseThreshold },
        { 32, "Noise amount", 0, 60, 40, 40, &DbType, 0, &chain->noiseAmount },
        { 33, "Noise attack", 0, 100, 10, 10, &MsecPlainType, 0, &chain->noiseAttack },
        { 34, "Noise release", 0, 1000, 100, 100, &MsecPlainType, 0, &chain->noiseRelease },
        { 35, "Noise knee", 0, 2, 0, 0, &NoiseKneeType, 4, &chain->noiseKnee },
        { 36, "Noise learn", 0, 1, 0, 0, &OnOffType, 4, &chain->noiseLearn },
        { 37, "Noise learn time", 0, 7, 3, 3, &LearnTimeType, 4, &chain->noiseLearnTime },
        { 38, "Noise auto attack", 0, 1, 1, 1, &OnOffType, 4, &chain->noiseAutoAttack },
        { 39, "Sumbra gain", -12, 12, 0, 0, &DbType, 0, &chain->noiseGain },
        { 40, "Sumbra mon gain", -12, 12, 0, 0, &DbType, 0, &chain->noiseMonitorGain },
    };
    // k counts from 1 as in the names, while the cells count from 0: k = 7 gives record 47, "Floor
    // L 7" and cell 6. The last one, k = 31, is record 71, and the right channel starts at 72.
    for (int k = 1; k <= 31; ++k)
    {
        rows.push_back ({ 40 + k, "Floor L " + std::to_string (k), -160, 0, -60, -60, &DbType, 8,
                          &chain->leftFloor[k - 1] });
    }
    for (int k = 1; k <= 31; ++k)
    {
        rows.push_back ({ 71 + k, "Floor R " + std::to_string (k), -160, 0, -60, -60, &DbType, 8,
                          &chain->rightFloor[k - 1] });
    }
    // Four families of eleven points, each starting where the one before ends: 103 to 113, 114 to
    // 124, 125 to 135 and 136 to 146. The gate's records follow at 147.
    const struct
    {
        int first;
        const char* prefix;
        FxParam* cells;
    } families[] = { { 103, "ThrScale ", chain->thresholdScale },
                     { 114, "AmtScale ", chain->amountScale },
                     { 125, "AttScale ", chain->attackScale },
                     { 136, "RelScale ", chain->releaseScale } };
    for (const auto& f : families)
        for (int k = 1; k <= 11; ++k)
            rows.push_back ({ f.first + k - 1, f.prefix + std::to_string (k), 0, 2, 1, 1, &FactorType, 8,
                              &f.cells[k - 1] });
    const std::vector<StageRecordRow> gate = {
        // The chain builds the gate switched off; the default stays 1.
        { 147, "Valdet enable", 0, 1, 1, 0, &OnOffType, 4, &g->enableCell },
        { 148, "Valdet mon", 0, 1, 0, 0, &OnOffType, 4, &chain->gateMonitor },
        { 149, "Gate thresh", -72, 0, -30, -30, &DbNegType, 0, &g->thresholdCell },
        { 150, "Gate ratio", 1, 50, 2.5f, 2.5f, &RatioType, 1, &g->ratioCell },
        { 151, "Gate att", 0.1f, 1000, 2, 2, &MsecType, 1, &g->attackCell },
        { 152, "Gate rel", 1, 2000, 5, 5, &MsecPlainType, 1, &g->releaseCell },
        { 153, "Gate look", 0, 3, 0, 0, &GateLookType, 4, &chain->gateLook },
        { 154, "Gate knee", 0, 2, 1, 1, &GateKneeType, 4, &chain->gateKnee },
        { 155, "Valdet gain", -12, 12, 0, 0, &DbType, 0, &g->makeupCell },
        { 156, "Valdet mon gain", -12, 12, 0, 0, &DbType, 0, &chain->gateMonitorGain },
    };
    rows.insert (rows.end(), gate.begin(), gate.end());
    return rows;
}
} // namespace

TEST (VmRestCRecords, StageRecordsAsTabled)
{
    // A mono chain has the full set of records too, including the floors of the right channel, so
    // that an index means the same setting whatever the number of channels.
    for (int channels : { 1, 2 })
    {
        VmRestC c;
        ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, channels, channels)));
        const std::vector<StageRecordRow> table = StageRecordTable (c.GetChain());
        // 23 single records, 62 floors, 44 scale points and 10 for the gate make 139; with the 18
        // of the hum module that is the total of 157.
        ASSERT_EQ (table.size(), 139u);
        for (size_t i = 0; i < table.size(); ++i)
        {
            const StageRecordRow& row = table[i];
            SCOPED_TRACE (row.name);
            ASSERT_EQ (row.index, VMRESTC_HUM_ROAD_RECORDS + (int) i);
            const FxUIParam* p = c.GetParam (row.index);
            EXPECT_EQ (p->GetNameText(), row.name);
            EXPECT_EQ (p->GetMin(), row.min);
            EXPECT_EQ (p->GetMax(), row.max);
            EXPECT_EQ (p->GetDefault(), row.def);
            EXPECT_EQ (p->GetValue(), row.value);
            EXPECT_EQ (p->GetType(), row.type);
            EXPECT_EQ (p->GetFlags(), row.flags);
            EXPECT_EQ (p->GetTarget(), row.target);
            EXPECT_EQ (p->GetPickupState(), FXUI_PICKUP_FOLLOWING);
            EXPECT_EQ (p->GetPower(), 1.0f);
        }
        // The narrowed output gain of the gate: a posted 20 dB is taken as 12.
        RestGate* gate = c.GetChain()->GetGate();
        EXPECT_EQ (gate->makeupCell.min, -12.0f);
        EXPECT_EQ (gate->makeupCell.max, 12.0f);
        EXPECT_EQ (gate->makeupCell.def, 0.0f);
        // Posted straight to the cell, past the record and its range, so the limit being tested is
        // the cell's own. The value is clamped when the gate takes it during Process, which is why
        // a block follows.
        FxParamPost (&gate->makeupCell, 20.0f);
        float zero[2][64] = {};
        float* io[2] = { zero[0], zero[1] };
        c.Process (io, io, 64);
        EXPECT_EQ (gate->makeupCell.value, 12.0f);
    }
}

TEST (VmRestCRecords, FamilyNamesAreOwnedAndRenewedWithTheChain)
{
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    EXPECT_STREQ (c.GetParam (41)->GetNameText(), "Floor L 1");
    EXPECT_STREQ (c.GetParam (102)->GetNameText(), "Floor R 31");
    EXPECT_STREQ (c.GetParam (103)->GetNameText(), "ThrScale 1");
    EXPECT_STREQ (c.GetParam (146)->GetNameText(), "RelScale 11");
    c.DeleteEffect();
    // Once the chain is gone the name is empty and the ownership flag is cleared. A flag left set
    // could make a later release free the text a second time.
    EXPECT_STREQ (c.GetParam (41)->GetNameText(), "");
    EXPECT_EQ (c.GetParam (41)->GetFlags() & FXUI_OWNED_NAME, 0);
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 44100.0f, 1, 1)));
    EXPECT_STREQ (c.GetParam (102)->GetNameText(), "Floor R 31");
    EXPECT_EQ (c.GetParam (102)->GetFlags(), FXUI_OWNED_NAME);
    // A second creation over a live chain releases the old names first.
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    EXPECT_STREQ (c.GetParam (146)->GetNameText(), "RelScale 11");
}

TEST (VmRestCRecords, MenuTypesShowTheirLabels)
{
    struct Case
    {
        const FxUIParamType* type;
        float value;
        const char* text;
    };
    const float nan = std::nanf ("");
    // The values are cut toward zero, so 3.9 shows entry 3 and -0.5 entry 0. Outside the list the
    // types differ: the learn time goes to the nearer end, the noise knee shows "Hard" for -1
    // where the gate knee shows "Soft", and the look-ahead shows "Off". The huge values and the
    // NaN must not be turned into an index unchecked.
    const Case cases[] = {
        { &LearnTimeType, 0, "50 msec" },    { &LearnTimeType, 3, "500 msec" }, { &LearnTimeType, 3.9f, "500 msec" },
        { &LearnTimeType, 6, "5 sec" },      { &LearnTimeType, 7, "Manual" },   { &LearnTimeType, 12, "Manual" },
        { &LearnTimeType, -3, "50 msec" },   { &LearnTimeType, 1e30f, "Manual" }, { &LearnTimeType, nan, "50 msec" },
        { &GateLookType, 0, "Off" },         { &GateLookType, 1, "1 ms" },      { &GateLookType, 2.9f, "2 ms" },
        { &GateLookType, 3, "5 ms" },        { &GateLookType, 4, "Off" },       { &GateLookType, -1, "Off" },
        { &NoiseKneeType, 0, "Soft" },       { &NoiseKneeType, 1, "Medium" },   { &NoiseKneeType, 2, "Hard" },
        { &NoiseKneeType, -1, "Hard" },      { &NoiseKneeType, -0.5f, "Soft" }, { &GateKneeType, -1, "Soft" },
        { &GateKneeType, 0, "Soft" },        { &GateKneeType, 1.5f, "Medium" }, { &GateKneeType, 2, "Hard" },
        { &GateKneeType, 9, "Hard" },        { &GateKneeType, -1e30f, "Soft" },
    };
    for (const Case& k : cases)
    {
        char text[FX_UI_TEXT_SIZE];
        k.type->Format (k.value, text);
        EXPECT_STREQ (text, k.text) << k.value;
    }
    // Labels are cut to the buffer, always terminated.
    char small[4];
    // Four bytes leave room for three characters and the terminator, so "500 msec" becomes "500".
    FormatLearnTime (&LearnTimeType, 3, small, sizeof small);
    EXPECT_STREQ (small, "500");

    // The value columns the chain reads, with the same clamping.
    EXPECT_EQ (LearnTimeSeconds (3), 0.5f);
    // "Manual" has no duration and gives 0. The chain must tell it apart by its mode and not run
    // it as a learn of no length.
    EXPECT_EQ (LearnTimeSeconds (7), 0.0f);
    EXPECT_EQ (LearnTimeSeconds (-2), 0.05f);
    EXPECT_EQ (GateKneeDb (0), 12.0f);
    EXPECT_EQ (GateKneeDb (1), 6.0f);
    EXPECT_EQ (GateKneeDb (5), 0.0f);
    EXPECT_EQ (GateLookMs (3), 5.0f);
    EXPECT_EQ (GateLookMs (7), 5.0f);
    EXPECT_EQ (GateLookMs (-1), 0.0f);

    // Through the records, as the host and the editor see them.
    Engine e (48000.0f, 2);
    char text[FX_UI_TEXT_SIZE];
    EXPECT_STREQ (e.container.GetParam (RecNoiseLearnTime)->GetText (text), "500 msec");
    EXPECT_STREQ (e.container.GetParam (RecGateKnee)->GetText (text), "Medium");
    EXPECT_STREQ (e.container.GetParam (RecGateLook)->GetText (text), "Off");
    EXPECT_STREQ (e.container.GetParam (RecNoiseKnee)->GetText (text), "Soft");
    // The top of the normalised range maps to the record's maximum of 3, the last entry of the
    // menu.
    EXPECT_STREQ (e.container.GetParam (RecGateLook)->FormatText (e.container.GetParam (RecGateLook)->FromNormalized (1.0f), text),
                  "5 ms");
}

// Each record reaches the setting of its module, once the chain has taken the
// value at its next block.
TEST (VmRestCRecords, StageSettingsReachTheirModules)
{
    struct Case
    {
        const char* what;
        int channels;
        int record;
        float value;
        std::function<double (RestFx*)> probe;
        double expected;
    };
    // Helpers that lead from the chain to the object a setting should end up in, so each row can
    // read the module's own field instead of the chain's parameter.
    const auto click = [] (RestFx* f) { return f->GetClickRemover()->detectors[0]; };
    // Takes the remover of the last channel. A setting that reached just the first channel would
    // go unnoticed if that one were read.
    const auto crack = [] (RestFx* f) { return f->GetCrackRemovers()->removers[f->GetChannels() - 1]; };
    const auto noise = [] (RestFx* f) { return f->GetDenoise(); };
    const auto gate = [] (RestFx* f) { return f->GetGate(); };
    // Some expected values are converted ones: 5 ms of click time is 240 samples at 48000 Hz, and
    // a look-ahead of 2.9 is cut to entry 2, so 2 ms or 96 samples. The click threshold is stored
    // as a power ratio, so 16 dB is about 39.8 and is turned back with 10 log10.
    const Case cases[] = {
        { "click threshold", 2, RecClickThresh, 16, [&] (RestFx* f) { return 10.0 * std::log10 (click (f)->onsetRatio); }, 16 },
        { "click time", 1, RecClickTime, 5, [&] (RestFx* f) { return (double) click (f)->clickLength; }, 240 },
        { "crack threshold", 2, RecCrackThresh, 31, [&] (RestFx* f) { return (double) crack (f)->thresholdDb; }, 31 },
        { "crack default", 2, RecCrackThresh, 24, [&] (RestFx* f) { return (double) crack (f)->thresholdDb; }, 24 },
        { "onset bypass default", 2, RecOnsetBypass, 1, [&] (RestFx* f) { return (double) crack (f)->onsetAware; }, 1 },
        { "onset bypass off", 2, RecOnsetBypass, 0, [&] (RestFx* f) { return (double) crack (f)->onsetAware; }, 0 },
        { "onset threshold", 2, RecOnsetThresh, 20,
          [&] (RestFx* f) { return (double) crack (f)->onsetDetector->params.onsetDb; }, 20 },
        { "noise threshold", 1, RecNoiseThresh, 15, [&] (RestFx* f) { return (double) noise (f)->threshold.value; }, 15 },
        { "noise amount default", 1, RecNoiseAmount, 40, [&] (RestFx* f) { return (double) noise (f)->amount.value; }, 40 },
        { "noise attack", 1, RecNoiseAttack, 30, [&] (RestFx* f) { return (double) noise (f)->attack.value; }, 30 },
        { "noise release", 1, RecNoiseRelease, 400, [&] (RestFx* f) { return (double) noise (f)->release.value; }, 400 },
        { "auto attack off", 1, RecNoiseAutoAttack, 0, [&] (RestFx* f) { return (double) noise (f)->autoAttack; }, 0 },
        { "knee hard", 1, RecNoiseKnee, 2, [&] (RestFx* f) { return noise (f)->knee == &KneeCurveHard ? 1.0 : 0.0; }, 1 },
        { "knee 1.5 is medium", 1, RecNoiseKnee, 1.5f,
          [&] (RestFx* f) { return noise (f)->knee == &KneeCurveMedium ? 1.0 : 0.0; }, 1 },
        { "learn time 3 is 0.5 s", 1, RecNoiseLearnTime, 3, [&] (RestFx* f) { return (double) noise (f)->learnTime; }, 0.5 },
        { "learn time 7 is manual", 1, RecNoiseLearnTime, 7, [&] (RestFx* f) { return (double) noise (f)->manualMode; }, 1 },
        { "learn time 7 is 0 s", 1, RecNoiseLearnTime, 7, [&] (RestFx* f) { return (double) noise (f)->learnTime; }, 0 },
        { "learn time 5 is timed", 1, RecNoiseLearnTime, 5, [&] (RestFx* f) { return (double) noise (f)->manualMode; }, 0 },
        { "learn on", 1, RecNoiseLearn, 1, [&] (RestFx* f) { return (double) noise (f)->learnMode; }, 1 },
        { "left floor 7", 2, RecFloorL1 + 6, -75, [&] (RestFx* f) { return (double) DenoiseGetFloor (noise (f), 0, 6); }, -75 },
        { "right floor 31", 2, RecFloorR1 + 30, -42,
          [&] (RestFx* f) { return (double) DenoiseGetFloor (noise (f), 1, 30); }, -42 },
        { "left floor default", 2, RecFloorL1 + 30, -60,
          [&] (RestFx* f) { return (double) DenoiseGetFloor (noise (f), 0, 30); }, -60 },
        // A mono chain has no right channel: its floors change nothing.
        { "right floor on mono", 1, RecFloorR1, -20, [&] (RestFx* f) { return (double) DenoiseGetFloor (noise (f), 1, 0); }, -160 },
        { "right floor on mono, left kept", 1, RecFloorR1, -20,
          [&] (RestFx* f) { return (double) DenoiseGetFloor (noise (f), 0, 0); }, -60 },
        { "threshold scale 1", 1, RecThrScale1, 0.5f, [&] (RestFx* f) { return (double) noise (f)->threshold.points[0]; }, 0.5 },
        { "amount scale 11", 1, RecAmtScale1 + 10, 1.5f, [&] (RestFx* f) { return (double) noise (f)->amount.points[10]; }, 1.5 },
        { "attack scale 4", 1, RecAttScale1 + 3, 0.25f, [&] (RestFx* f) { return (double) noise (f)->attack.points[3]; }, 0.25 },
        { "release scale 6", 1, RecRelScale1 + 5, 2, [&] (RestFx* f) { return (double) noise (f)->release.points[5]; }, 2 },
        { "amount scale untouched", 1, RecRelScale1 + 5, 2, [&] (RestFx* f) { return (double) noise (f)->amount.points[5]; }, 1 },
        { "gate look 3 is 5 ms", 2, RecGateLook, 3, [&] (RestFx* f) { return (double) gate (f)->GetLookAheadSamples(); }, 240 },
        { "gate look 2.9 is 2 ms", 2, RecGateLook, 2.9f, [&] (RestFx* f) { return (double) gate (f)->GetLookAheadSamples(); }, 96 },
        { "gate look 1", 2, RecGateLook, 1, [&] (RestFx* f) { return (double) gate (f)->GetLookAheadSamples(); }, 48 },
        { "gate knee default", 2, RecGateKnee, 1, [&] (RestFx* f) { return (double) gate (f)->kneeCell.value; }, 6 },
        { "gate knee 0", 2, RecGateKnee, 0, [&] (RestFx* f) { return (double) gate (f)->kneeCell.value; }, 12 },
        { "gate knee 1.5", 2, RecGateKnee, 1.5f, [&] (RestFx* f) { return (double) gate (f)->kneeCell.value; }, 6 },
        { "gate knee 2", 2, RecGateKnee, 2, [&] (RestFx* f) { return (double) gate (f)->kneeCell.value; }, 0 },
        { "gate threshold", 2, RecGateThresh, -50, [&] (RestFx* f) { return (double) gate (f)->GetGainComputer()->threshold; }, -50 },
        { "gate makeup", 2, RecValdetGain, -7, [&] (RestFx* f) { return (double) gate (f)->GetGainComputer()->makeup; }, -7 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.what);
        // A new engine per row leaves all other settings at their defaults, so rows such as
        // "amount scale untouched" can show that a write did not spill into a neighbour.
        Engine e (48000.0f, k.channels);
        e.Set (k.record, k.value);
        e.Run (e.Spread (Channel (512, 0.0f)), 512);
        EXPECT_NEAR (k.probe (e.container.GetChain()), k.expected, 1e-4);
    }
}

TEST (VmRestCCreate, ChainShortOfMemoryIsRefusedAndTheOldOneKept)
{
    // Static so that the lambda below can count without capturing anything; a lambda with captures
    // could not be converted to a plain allocation function.
    static int failures = 0;
    // The noise reducer's record is the one allocation of its size.
    const auto failDenoise = [] (size_t size) -> void* {
        if (size == sizeof (Denoise))
        {
            ++failures;
            return nullptr;
        }
        return malloc (size);
    };
    LogCapture log (VM_LOG_ERROR);
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    Fx* chain = c.GetEffect();
    VmfxContext* context = MakeContext (c, 44100.0f, 1, 1);
    // The failing hook is in place for the one creation and is taken out before the first check,
    // so neither the test framework nor the surviving chain ever meets it.
    const AllocHooks saved = gAllocHooks;
    gAllocHooks.dspAlloc = failDenoise;
    const bool made = c.CreateEffect (context);
    gAllocHooks = saved;
    EXPECT_FALSE (made);
    // One failure means the creation met the refused allocation and did not go on to try it again.
    EXPECT_EQ (failures, 1);
    EXPECT_EQ (log.Count ("CreateEffect: no memory for the chain"), 1);
    EXPECT_EQ (c.GetEffect(), chain);
    EXPECT_NE (c.GetContext(), context);
    EXPECT_EQ (c.GetContext()->sampRate, 48000.0f);
    delete context;
    // The chain held before still runs and its records still reach it.
    c.GetParam (RecGain)->SetValue (-6.0f);
    std::vector<float> left (1024, 0.5f);
    std::vector<float> right (1024, 0.5f);
    // Four blocks of 256 are more samples than a gain ramp of 480 takes, so the last sample has
    // the full -6 dB: 0.5 becomes 0.2506.
    for (int pos = 0; pos < 1024; pos += 256)
    {
        float* io[2] = { left.data() + pos, right.data() + pos };
        c.Process (io, io, 256);
    }
    EXPECT_NEAR (left[1023], 0.5 * std::pow (10.0, -6.0 / 20.0), 1e-6);
}

// ---------------------------------------------------------------------------
// Dispatcher opcodes of the stages

namespace
{
// Drains up to the wanted number of events from one queue. The count goes in as capacity and comes
// back as the number delivered. What is read is gone from the queue, so tests also call this just
// to empty it. The default is large enough to take everything these tests produce.
std::vector<MeterEvent> ReadEvents (VmRestC& c, int opcode, int index, int wanted = 20000)
{
    // At least one element even when nothing is wanted: the data pointer then stays valid and the
    // count of 0 is what the opcode has to respect.
    std::vector<MeterEvent> events ((size_t) std::max (wanted, 1));
    int count = wanted;
    EXPECT_EQ (c.Dispatcher (opcode, index, 0, events.data(), &count), 0);
    events.resize ((size_t) std::max (count, 0));
    return events;
}

int CountKind (const std::vector<MeterEvent>& events, int kind)
{
    int n = 0;
    for (const MeterEvent& ev : events)
        n += ev.kind == kind ? 1 : 0;
    return n;
}
} // namespace

TEST (VmRestCDispatcher, GateMetersAreReadAndReset)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    // Values the gate would not report, kept to show that the range is left alone when there is
    // nothing to read.
    VmRestLevelRange range = { 1.5f, 2.5f, 7 };
    // Off, the gate neither detects nor computes gains.
    e.Run (e.Spread (MakeTones ({ { 1000.0, 0.1, 0.0 } }, fs, 4800)), 480);
    EXPECT_EQ (e.container.Dispatcher (OpGetGateLevels, 0, 0, &range, nullptr), 0);
    EXPECT_EQ (range.valid, 0);
    EXPECT_EQ (range.min, 1.5f);
    EXPECT_EQ (range.max, 2.5f);

    // On, with a tone at -20 dB and then at -60 dB (30 dB under the -30 dB
    // threshold, so gated down by 45 dB at ratio 2.5).
    e.Set (RecValdetEnable, 1.0f);
    // 0.2 seconds at each level, long against the default attack of 2 ms and release of 5 ms, so
    // the gain reaches its final value in both parts.
    Channel x = MakeTones ({ { 1000.0, 0.1, 0.0 } }, fs, 9600);
    const Channel quiet = MakeTones ({ { 1000.0, 0.001, 0.0 } }, fs, 9600);
    x.insert (x.end(), quiet.begin(), quiet.end());
    e.Run (e.Spread (x), 480);
    EXPECT_EQ (e.container.Dispatcher (OpGetGateLevels, 0, 0, &range, nullptr), 0);
    EXPECT_EQ (range.valid, 1);
    EXPECT_NEAR (range.max, -20.0f, 0.1f);
    EXPECT_NEAR (range.min, -60.0f, 0.2f);
    EXPECT_EQ (e.container.Dispatcher (OpGetGateGain, 0, 0, &range, nullptr), 0);
    EXPECT_EQ (range.valid, 1);
    EXPECT_NEAR (range.max, 0.0f, 0.05f);
    // The level lies 30 dB under the threshold, and a ratio of 2.5 stretches that distance to 75
    // dB: the output belongs 45 dB lower than the input.
    EXPECT_NEAR (range.min, -45.0f, 0.2f);

    // A second reading without processing finds nothing new and leaves the
    // caller's values alone.
    range = { 1.5f, 2.5f, 7 };
    e.container.Dispatcher (OpGetGateLevels, 0, 0, &range, nullptr);
    EXPECT_EQ (range.valid, 0);
    EXPECT_EQ (range.min, 1.5f);
    e.container.Dispatcher (OpGetGateGain, 0, 0, &range, nullptr);
    EXPECT_EQ (range.valid, 0);
    EXPECT_EQ (range.max, 2.5f);
    EXPECT_EQ (e.container.Dispatcher (OpGetGateGain, 0, 0, nullptr, nullptr), 0);
}

TEST (VmRestCDispatcher, LevelEventsCarryLevelsAndClicksWithTheirTimes)
{
    const float fs = 48000.0f;
    Engine e (fs, 2);
    // Created and reset: only reset events, on every queue.
    for (int q = 0; q < 2; ++q)
    {
        const std::vector<MeterEvent> events = ReadEvents (e.container, OpReadLevelEvents, q);
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (CountKind (events, REST_EVENT_RESET), (int) events.size());
    }
    // The click module off: the floor level per block.
    e.Run (e.Spread (Channel (512, 0.25f)), 512);
    // 512 samples are two of the chain's blocks of 256, with one level event for each, although
    // the host sent them as one.
    EXPECT_EQ (ReadEvents (e.container, OpReadLevelEvents, 0).size(), 2u);
    std::vector<MeterEvent> events = ReadEvents (e.container, OpReadLevelEvents, 1);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].kind, REST_EVENT_LEVEL);
    EXPECT_EQ (events[0].value, -160.0f);
    EXPECT_FLOAT_EQ (events[1].seconds, 256.0f / fs);

    // Counts: at most what is asked for, the rest stays queued; a bad
    // queue index or count gives none.
    e.Run (e.Spread (Channel (2560, 0.1f)), 256);
    // Ten blocks were run, so ten events are queued per channel. Three are taken and seven remain;
    // the other channel still has all ten, which shows that the queues are independent.
    EXPECT_EQ (ReadEvents (e.container, OpReadLevelEvents, 0, 3).size(), 3u);
    EXPECT_EQ (ReadEvents (e.container, OpReadLevelEvents, 0).size(), 7u);
    EXPECT_EQ (ReadEvents (e.container, OpReadLevelEvents, 2).size(), 0u);
    EXPECT_EQ (ReadEvents (e.container, OpReadLevelEvents, 1, 0).size(), 0u);
    EXPECT_EQ (ReadEvents (e.container, OpReadLevelEvents, 1).size(), 10u);
    int count = 5;
    EXPECT_EQ (e.container.Dispatcher (OpReadLevelEvents, 0, 0, nullptr, &count), 0);
    EXPECT_EQ (count, 0);

    // On (once the switches have run; segments post no level events): the
    // block peaks in dB, then a click on the left channel only.
    e.Set (RecKelponEnable, 1.0f);
    e.Set (RecClickEnable, 1.0f);
    // Silence for 16 blocks gives the two switches time to finish. The reads after it empty both
    // queues, so the counts below start at zero.
    e.Run (e.Spread (Channel (4096, 0.0f)), 256);
    ReadEvents (e.container, OpReadLevelEvents, 0);
    ReadEvents (e.container, OpReadLevelEvents, 1);
    // Samples since the clocks were zeroed.
    const int64_t start = 512 + 2560 + 4096;
    const int64_t click = 2000;
    Signal in = { MakeTones ({ { 60.0, 0.3, 0.0 } }, fs, 9600), MakeTones ({ { 60.0, 0.1, 0.0 } }, fs, 9600) };
    // A single sample raised on the left. At sample 2000 the 60 Hz tone has done exactly 2.5
    // cycles and is at zero, so the peak there is the 0.6 itself, or -4.4 dB.
    in[0][(size_t) click] += 0.6f;
    e.Run (in, 256);
    const std::vector<MeterEvent> left = ReadEvents (e.container, OpReadLevelEvents, 0);
    const std::vector<MeterEvent> right = ReadEvents (e.container, OpReadLevelEvents, 1);
    // 9600 samples make 37 full blocks and one of 128, and the short block posts a level too.
    EXPECT_EQ (CountKind (left, REST_EVENT_LEVEL), 9600 / 256 + 1);
    EXPECT_EQ (CountKind (right, REST_EVENT_LEVEL), 9600 / 256 + 1);
    EXPECT_EQ (CountKind (left, REST_EVENT_CLICK), 1);
    EXPECT_EQ (CountKind (right, REST_EVENT_CLICK), 0);
    double loudest = -1000.0;
    for (const MeterEvent& ev : left)
    {
        if (ev.kind == REST_EVENT_CLICK)
        {
            // Accepted within the look-ahead after the click, at a block start.
            const double at = ev.seconds * fs - (double) start;
            EXPECT_GT (at, (double) click - 256.0);
            EXPECT_LT (at, (double) click + 0.015 * fs);
            const double sample = (double) ev.seconds * fs;
            // The event carries the start of the block in which the click was accepted, so its
            // time has to be a multiple of 256 samples; 0.01 allows for the seconds being stored
            // as float.
            EXPECT_NEAR (sample, 256.0 * std::round (sample / 256.0), 0.01);
        }
        else
        {
            loudest = std::max (loudest, (double) ev.value);
        }
    }
    // The level meter sees the work signal before the click is removed.
    EXPECT_NEAR (loudest, Db (0.3 * std::sin (2.0 * kPi * 60.0 * click / fs) + 0.6), 0.05);
    double rightLoudest = -1000.0;
    for (const MeterEvent& ev : right)
        rightLoudest = std::max (rightLoudest, (double) ev.value);
    EXPECT_NEAR (rightLoudest, Db (0.1), 0.05);
    // Times are the block starts, in order.
    for (size_t i = 1; i < left.size(); ++i)
        EXPECT_GE (left[i].seconds, left[i - 1].seconds);

}

TEST (VmRestCDispatcher, GateEventsWhileOffAndOn)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    std::vector<MeterEvent> events = ReadEvents (e.container, OpReadGateEvents, 0);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (CountKind (events, REST_EVENT_RESET), (int) events.size());

    // Off: the pair (level -160 dB, gain 0 dB) every block of the chain.
    e.Run (e.Spread (Channel (1024, 0.1f)), 1024);
    events = ReadEvents (e.container, OpReadGateEvents, 0);
    // Four blocks of 256 with two events each. They alternate, level first and gain second, and
    // the indices below rely on that order.
    ASSERT_EQ (events.size(), 8u);
    for (size_t b = 0; b < 4; ++b)
    {
        EXPECT_EQ (events[2 * b].kind, REST_EVENT_LEVEL);
        EXPECT_EQ (events[2 * b].value, -160.0f);
        EXPECT_EQ (events[2 * b + 1].kind, REST_EVENT_GATE_GAIN);
        EXPECT_EQ (events[2 * b + 1].value, 0.0f);
        EXPECT_FLOAT_EQ (events[2 * b].seconds, (float) (256 * b) / fs);
    }

    // On: level and gain every four gain updates (288 samples), the key's
    // level and the gain it gets: -20 dB passes, -60 dB is gated by 45 dB.
    e.Set (RecValdetEnable, 1.0f);
    // Lets the gate's switch run over silence and then empties the queue, so the pairs counted
    // below come from the gate in its steady state.
    e.Run (e.Spread (Channel (1024, 0.0f)), 1024);
    ReadEvents (e.container, OpReadGateEvents, 0);
    // 5760 samples are 20 intervals of 288, so each level yields 20 pairs: 0 to 19 loud, 20 to 39
    // quiet.
    Channel x = MakeTones ({ { 1000.0, 0.1, 0.0 } }, fs, 2880 * 2);
    const Channel quiet = MakeTones ({ { 1000.0, 0.001, 0.0 } }, fs, 2880 * 2);
    x.insert (x.end(), quiet.begin(), quiet.end());
    e.Run (e.Spread (x), 256);
    events = ReadEvents (e.container, OpReadGateEvents, 0);
    ASSERT_EQ (events.size(), 2u * 40u);
    for (size_t k = 0; k < 40; ++k)
    {
        EXPECT_EQ (events[2 * k].kind, REST_EVENT_LEVEL);
        EXPECT_EQ (events[2 * k + 1].kind, REST_EVENT_GATE_GAIN);
        if (k > 0)
        {
            EXPECT_NEAR (events[2 * k].seconds - events[2 * k - 2].seconds, 288.0f / fs, 1e-6f);
        }
    }
    // Pair 15 lies well inside the loud part and pair 39 is the last of the quiet one, so both are
    // read after the detector and the gain have settled.
    EXPECT_NEAR (events[2 * 15].value, -20.0f, 0.05f);
    EXPECT_NEAR (events[2 * 15 + 1].value, 0.0f, 0.05f);
    EXPECT_NEAR (events[2 * 39].value, -60.0f, 0.05f);
    EXPECT_NEAR (events[2 * 39 + 1].value, -45.0f, 0.1f);
    // The gate queue has one queue only.
    e.Run (e.Spread (Channel (1024, 0.1f)), 1024);
    // Queue 0 is read after queue 1 and must hold events, which shows that the empty answer for
    // index 1 was not due to an empty gate queue.
    EXPECT_EQ (ReadEvents (e.container, OpReadGateEvents, 1).size(), 0u);
    EXPECT_GT (ReadEvents (e.container, OpReadGateEvents, 0).size(), 0u);
}

TEST (VmRestCDispatcher, NoiseSpectraOnceWhenReadyAndNeverPastTheCapacity)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const float fs = 48000.0f;
        Engine e (fs, channels);
        SpectDataSize size = { -1, -1 };
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseSpectSize, 0, 0, &size, nullptr), 0);
        EXPECT_EQ (size.fftSize, 2048);   // four times the 512-sample frame
        EXPECT_EQ (size.rows, channels);
        const int bins = size.fftSize / 2 + 1;

        const float sentinel = 12345.0f;
        // Two rows even for mono, so a write into a second row that should not be touched is
        // caught by the sentinel.
        std::vector<std::vector<float>> rows (2, std::vector<float> ((size_t) bins + 8, sentinel));
        float* out[2] = { rows[0].data(), rows[1].data() };
        // The stage off: no spectrum.
        e.Run (e.Spread (Noise (4800, 3, 0.1f)), 480);
        int count = bins;
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseInputSpect, 0, 0, out, &count), 0);
        EXPECT_EQ (rows[0][0], sentinel);

        // Floors at -80 dB from the records, a tone centred on bin 64.
        for (int k = 0; k < 31; ++k)
            e.Set (RecFloorL1 + k, -80.0f);
        e.Set (RecSumbraEnable, 1.0f);
        // 64 x 48000 / 2048 = 1500 Hz, the exact centre of a bin, so the peak is read there and
        // not shared between two neighbours.
        const double f = 64.0 * fs / size.fftSize;
        e.Run (e.Spread (MakeTones ({ { f, 0.5, 0.0 } }, fs, 9600)), 480);

        // Without a capacity nothing is copied and the spectrum stays ready.
        for (int op : { OpGetNoiseInputSpect, OpGetNoiseLearnSpect, OpGetNoiseFloorSpect })
            EXPECT_EQ (e.container.Dispatcher (op, 0, 0, out, nullptr), 0) << op;
        EXPECT_EQ (rows[0][0], sentinel);

        // A smaller capacity: no more than that per row.
        count = 100;
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseInputSpect, 0, 0, out, &count), 1);
        EXPECT_EQ (count, 100);
        for (int r = 0; r < channels; ++r)
        {
            EXPECT_NE (rows[(size_t) r][64], sentinel);
            for (size_t i = 100; i < rows[(size_t) r].size(); ++i)
                ASSERT_EQ (rows[(size_t) r][i], sentinel) << i;
            // A sine of peak a reads a^2 on the display scale.
            EXPECT_NEAR (10.0 * std::log10 (rows[(size_t) r][64]), Db (0.5), 1.5);
        }
        if (channels == 1)
        {
            EXPECT_EQ (rows[1][0], sentinel);
        }
        count = bins;
        // The cut copy used the spectrum up, so a second read has nothing to give. The floor and
        // output spectra are still waiting: the three are read independently of each other.
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseInputSpect, 0, 0, out, &count), 0);
        EXPECT_EQ (count, 0);

        // Whole rows: the floor spectrum shows the floors the records set.
        count = bins + 8;
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseFloorSpect, 0, 0, out, &count), 1);
        EXPECT_EQ (count, bins);
        EXPECT_EQ (rows[0][(size_t) bins], sentinel);
        // 1000 Hz lies at bin 42.67 and is rounded to 43. Any bin away from the edges would do, as
        // the floors are level across the bands.
        const int bin1k = (int) std::lround (1000.0 * size.fftSize / fs);
        EXPECT_NEAR (10.0 * std::log10 (rows[0][(size_t) bin1k]), -80.0, 0.5);
        if (channels == 2)
        {
            // The floors were written for the left channel alone, so the right one still shows its
            // default of -60 dB. The difference proves that the two rows are not copies of one
            // channel.
            EXPECT_NEAR (10.0 * std::log10 (rows[1][(size_t) bin1k]), -60.0, 0.5);
        }
        count = bins;
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseFloorSpect, 0, 0, out, &count), 0);

        // The output spectrum: the tone lies far above its floor and stays.
        count = bins;
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseLearnSpect, 0, 0, out, &count), 1);
        EXPECT_NEAR (10.0 * std::log10 (rows[0][64]), Db (0.5), 1.5);

        // A null row pointer is refused.
        e.Run (e.Spread (MakeTones ({ { f, 0.5, 0.0 } }, fs, 4800)), 480);
        // A new run comes first so that a spectrum is ready; the 0 is then due to the null row and
        // not to an empty store.
        float* holes[2] = { nullptr, rows[1].data() };
        count = bins;
        EXPECT_EQ (e.container.Dispatcher (OpGetNoiseInputSpect, 0, 0, holes, &count), 0);
        EXPECT_EQ (count, 0);
    }
}

// A learn through the records: polled until done, the floors then read one
// by one; done is reported once.
TEST (VmRestCDispatcher, LearnRunReportsOnceAndHandsOutTheFloors)
{
    const float fs = 48000.0f;
    const double amps[2] = { 0.01, 0.1 };
    // Display-scale level of uniform white noise in frames of 512 samples:
    // (4/N)^2 x variance x the Hann window's sum of squares (3N/8).
    auto whiteFloorDb = [] (double amp) {
        // With uniform noise of peak 0.01 the variance is 0.01 squared over 3, and the formula
        // gives -64.1 dB; peak 0.1 lies 20 dB higher at -44.1 dB.
        const double n = 512.0;
        return 10.0 * std::log10 (amp * amp / 3.0 * (4.0 / n) * (4.0 / n) * (3.0 * n / 8.0));
    };
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        Engine e (fs, channels);
        e.Set (RecSumbraEnable, 1.0f);
        e.Set (RecNoiseLearn, 1.0f);
        Signal in = { Noise (48000, 7, (float) amps[0]), Noise (48000, 8, (float) amps[1]) };
        in.resize ((size_t) channels);
        int done = -1;
        int polls = 0;
        // Feeds the signal in tenths of a second and polls after each, as an editor would,
        // stopping at the first report. The step of polls runs after the last part too, so it
        // equals the number of parts processed.
        for (int64_t pos = 0; pos < 48000 && done != 1; pos += 4800, ++polls)
        {
            Signal part ((size_t) channels);
            for (int c = 0; c < channels; ++c)
                part[(size_t) c].assign (in[(size_t) c].begin() + pos, in[(size_t) c].begin() + pos + 4800);
            e.Run (part, 480);
            e.container.Dispatcher (OpGetLearnDone, 0, 0, &done, nullptr);
        }
        // A timed run of 0.5 s, after the stage's switch.
        ASSERT_EQ (done, 1);
        // A learn of 0.5 s needs five parts of 4800 samples; the switch of the stage and the
        // framing can push the report into the sixth or seventh.
        EXPECT_GE (polls, 5);
        EXPECT_LE (polls, 7);
        e.container.Dispatcher (OpGetLearnDone, 0, 0, &done, nullptr);
        EXPECT_EQ (done, 0);

        for (int k = 0; k < 62; ++k)
        {
            float floor = 1.0f;
            EXPECT_EQ (e.container.Dispatcher (OpGetLearnedFloor, k, 0, &floor, nullptr), 0);
            // The 62 floors are the 31 bands of the left channel followed by the 31 of the right:
            // index 31 is the first right band.
            const int ch = k / 31;
            const int band = k % 31;
            if (ch >= channels)
            {
                EXPECT_EQ (floor, -160.0f) << k;
                continue;
            }
            // The container's copy has to equal the floor the noise stage itself works with,
            // exactly, since it is the same number handed on.
            EXPECT_EQ (floor, DenoiseGetFloor (e.container.GetChain()->GetDenoise(), ch, band)) << k;
            // Below about 130 Hz the DC blocker takes out part of the noise.
            if (band > 8)
            {
                EXPECT_NEAR (floor, whiteFloorDb (amps[ch]), 1.0) << k;
            }
        }
        float untouched = 7.0f;
        // Index 62 is one past the end and -1 is before the start; neither may write to the
        // output.
        e.container.Dispatcher (OpGetLearnedFloor, 62, 0, &untouched, nullptr);
        e.container.Dispatcher (OpGetLearnedFloor, -1, 0, &untouched, nullptr);
        EXPECT_EQ (untouched, 7.0f);
    }
}

TEST (VmRestCDispatcher, SwitchingLearnOffForgetsAnUnreadLearn)
{
    const float fs = 48000.0f;
    LogCapture log (VM_LOG_INFO);
    Engine e (fs, 1);
    e.Set (RecSumbraEnable, 1.0f);
    e.Set (RecNoiseLearnTime, 0.0f);   // 50 ms
    e.Set (RecNoiseLearn, 1.0f);
    // 9600 samples are 200 ms, enough for the stage's switch and a learn of 50 ms.
    e.Run (e.Spread (Noise (9600, 9, 0.05f)), 480);
    EXPECT_TRUE (e.container.IsLearnDone());
    EXPECT_EQ (log.Count ("learn completion callback"), 1);
    const float learned = e.container.GetLearnedFloor (20);
    EXPECT_GT (learned, -100.0f);
    e.Set (RecNoiseLearn, 0.0f);
    // The flag is gone directly after the record was written, before any block has run. The
    // container clears it on the write itself and does not wait for the chain.
    EXPECT_FALSE (e.container.IsLearnDone());
    int done = -1;
    e.container.Dispatcher (OpGetLearnDone, 0, 0, &done, nullptr);
    EXPECT_EQ (done, 0);
    // Without an out record the flag is kept. (The cell must see the 0 for
    // a new run to start.)
    e.Run (e.Spread (Noise (480, 11, 0.05f)), 480);
    e.Set (RecNoiseLearn, 1.0f);
    e.Run (e.Spread (Noise (9600, 10, 0.05f)), 480);
    // A poll with nowhere to put the answer must not use it up, or the editor would miss the end
    // of the learn.
    EXPECT_EQ (e.container.Dispatcher (OpGetLearnDone, 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE (e.container.IsLearnDone());

    // The floors survive a re-creation of the chain; learn done does not.
    VmfxContext* context = MakeContext (e.container, 44100.0f, 2, 2);
    // The chain goes from mono to stereo here. The container keeps the learned floors itself,
    // which is why index 20 survives, while index 51, the same band on the right, was never
    // learned and is still at -160.
    ASSERT_TRUE (e.container.CreateEffect (context));
    EXPECT_FALSE (e.container.IsLearnDone());
    EXPECT_NE (e.container.GetLearnedFloor (20), -160.0f);
    EXPECT_EQ (e.container.GetLearnedFloor (51), -160.0f);
}

// Readers on the editor's thread while the audio thread runs every stage:
// meters, events, spectra and the learn results cross threads without a race.
TEST (VmRestCDispatcherThreads, StageDataWhileProcessing)
{
    const float fs = 48000.0f;
    Engine e (fs, 2);
    for (int r : { RecKelponEnable, RecClickEnable, RecCrackEnable, RecSumbraEnable, RecValdetEnable })
        e.Set (r, 1.0f);
    e.Set (RecNoiseLearnTime, 0.0f);
    SpectDataSize size = {};
    e.container.Dispatcher (OpGetNoiseSpectSize, 0, 0, &size, nullptr);
    // One row per channel, sized for the largest spectrum and left alone once the reader has
    // started.
    std::vector<float> rows[2] = { std::vector<float> ((size_t) size.fftSize / 2 + 1),
                                   std::vector<float> ((size_t) size.fftSize / 2 + 1) };

    std::atomic<bool> stop { false };
    std::atomic<int> learnsSeen { 0 };
    std::atomic<int> spectra { 0 };
    std::atomic<int> events { 0 };
    std::atomic<int> meters { 0 };
    std::thread reader ([&] {
        float* out[2] = { rows[0].data(), rows[1].data() };
        std::vector<MeterEvent> buffer (256);
        while (! stop.load())
        {
            VmRestLevelRange range;
            e.container.Dispatcher (OpGetGateLevels, 0, 0, &range, nullptr);
            meters += range.valid;
            e.container.Dispatcher (OpGetGateGain, 0, 0, &range, nullptr);
            // Queue 1 is asked of the gate as well, although it has a single queue; the count then
            // comes back as 0 and adds nothing to the total.
            for (int op : { OpReadLevelEvents, OpReadGateEvents })
                for (int q = 0; q < 2; ++q)
                {
                    int count = (int) buffer.size();
                    e.container.Dispatcher (op, q, 0, buffer.data(), &count);
                    events += count;
                }
            for (int op : { OpGetNoiseInputSpect, OpGetNoiseLearnSpect, OpGetNoiseFloorSpect })
            {
                // The floor spectrum is read with a capacity of 50, so the cut copy also runs
                // against the audio thread and not just the full one.
                int count = op == OpGetNoiseFloorSpect ? 50 : (int) rows[0].size();
                spectra += e.container.Dispatcher (op, 0, 0, out, &count);
            }
            int done = 0;
            e.container.Dispatcher (OpGetLearnDone, 0, 0, &done, nullptr);
            // The flag is fetched before the floors. Once it reports a finished learn, all 62
            // values can be collected, which is the order an editor has to follow.
            if (done != 0)
            {
                float floor = 0.0f;
                for (int k = 0; k < 62; ++k)
                    e.container.Dispatcher (OpGetLearnedFloor, k, 0, &floor, nullptr);
                ++learnsSeen;
            }
            std::this_thread::yield();
        }
    });
    // At least 600 blocks, and on until the reader, which a loaded machine
    // may leave waiting, has met every kind of data (up to a bound only a
    // reader that never meets them reaches).
    const Signal block = { Noise (480, 1, 0.2f), Noise (480, 2, 0.2f) };
    const auto readerStillWaiting = [&] { return spectra == 0 || events == 0 || meters == 0 || learnsSeen == 0; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    // A learn is started at block 10 of each hundred and switched off at block 60. The 50 blocks
    // between are half a second of audio for a learn of 50 ms. Switching off discards a result not
    // yet read, so a slow reader can miss one and gets another chance in the next hundred.
    for (int b = 0; b < 600 || (readerStillWaiting() && std::chrono::steady_clock::now() < end); ++b)
    {
        // A learn every 100 blocks.
        if (b % 100 == 10)
            e.Set (RecNoiseLearn, 1.0f);
        if (b % 100 == 60)
            e.Set (RecNoiseLearn, 0.0f);
        e.Run (block, 480);
    }
    // The reader must have stopped before the function returns, because it uses the engine and the
    // rows by reference. The counters are checked after the join, when they no longer change.
    stop.store (true);
    reader.join();
    EXPECT_GT (spectra, 0);
    EXPECT_GT (events, 0);
    EXPECT_GT (meters, 0);
    EXPECT_GT (learnsSeen.load(), 0);
}
