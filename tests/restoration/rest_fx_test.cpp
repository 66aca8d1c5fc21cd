// The restoration chain on its own: sizes, switching, events, analyser and
// the meters, driven through its cells as the container's records drive it.

#include "rest_test_util.h"

#include "dsp/MeterEvent.h"
#include "dsp/SpectAnalyzer.h"
#include "dsp/SpectData.h"
#include "restoration/HumBuzz.h"
#include "restoration/RestFx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace resttest;

namespace
{
// Processes in place in host blocks of block samples.
Signal RunChain (RestFx& chain, Signal io, int block)
{
    // The signal is taken by value, so the caller's copy survives the in-place run and can be
    // compared with the result. The length comes from channel 0, so the other channels must be at
    // least as long.
    const size_t length = io[0].size();
    for (size_t pos = 0; pos < length; pos += (size_t) block)
    {
        // The last block takes what is left: 3000 samples in blocks of 256 make eleven full blocks
        // and one of 184.
        const int64_t count = (int64_t) std::min (length - pos, (size_t) block);
        // Room for two channels, so the chain may have one or two, and the signal must hold at
        // least as many as the chain.
        float* p[2] = {};
        for (int c = 0; c < chain.GetChannels(); ++c)
            p[c] = io[(size_t) c].data() + pos;
        chain.DoProcess (p, p, count);
    }
    return io;
}

std::vector<MeterEvent> Drain (MeterQueueSet* set, int queue)
{
    // The count goes in as the room available and comes back as the number of events read. Reading
    // also removes them, so tests drain once to discard old events and again to count the new ones
    // exactly.
    std::vector<MeterEvent> events (10000);
    int count = (int) events.size();
    MeterQueueRead (set, queue, events.data(), &count);
    events.resize ((size_t) count);
    return events;
}

} // namespace

TEST (RestFxChain, BlockAndSegmentLengthsFollowTheRate)
{
    // The segment lasts 10 ms at every rate listed, for example 44100 * 0.01 = 441 samples. The
    // block is a power of two that grows with the rate class, so 44100 and 48000 share 256.
    const struct
    {
        float fs;
        int64_t block;
        int64_t segment;
    } cases[] = { { 8000.0f, 64, 80 },      { 44100.0f, 256, 441 },   { 48000.0f, 256, 480 },
                  { 88200.0f, 512, 882 },   { 96000.0f, 512, 960 },   { 176400.0f, 1024, 1764 },
                  { 192000.0f, 1024, 1920 } };
    for (const auto& k : cases)
    {
        RestFx chain (k.fs, 2);
        EXPECT_EQ (chain.GetBlockSize(), k.block) << k.fs;
        EXPECT_EQ (chain.GetInterpLength(), k.segment) << k.fs;
        EXPECT_TRUE (chain.UsesFixedBlocks());
    }
}

TEST (RestFxChain, NewChainStandsWithTheMasterOnAndEverythingElseOff)
{
    RestFx chain (48000.0f, 1);
    EXPECT_STREQ (chain.GetName(), "RestFx");
    EXPECT_TRUE (chain.IsMasterOn());
    EXPECT_FALSE (chain.IsHumStageOn());
    EXPECT_FALSE (chain.IsMonitoring());
    EXPECT_FALSE (chain.IsAnalyserOn());
    EXPECT_TRUE (chain.IsAnalyserBeforeHum());
    EXPECT_EQ (chain.GetNumParams(), 139);
    // Compares addresses, not values: the index must lead to the very cell that the other tests
    // post to by name.
    EXPECT_EQ (chain.GetParam (0), &chain.enable);
    EXPECT_EQ (chain.GetParam (3), &chain.humEnable);
    EXPECT_EQ (chain.enable.value, 1.0f);
    EXPECT_EQ (chain.humEnable.value, 0.0f);
    const SpectDataSize size = SpectDataGetSize (chain.GetAnalyserData());
    EXPECT_EQ (size.fftSize, 32768);
    EXPECT_EQ (size.rows, 1);
}

// With every stage off the audio passes unchanged, also while a segment runs.
TEST (RestFxChain, PassesAudioThroughSteadyAndInterpolating)
{
    RestFx chain (48000.0f, 2);
    const Signal in = { Noise (3000, 1, 0.9f), Noise (3000, 2, 0.9f) };
    Signal out = RunChain (chain, in, 100);
    // Exact equality holds because no stage and no segment touches the samples yet.
    EXPECT_EQ (out, in);
    // A hum stage with nothing enabled fades against the dry path.
    FxParamPost (&chain.humEnable, 1.0f);
    // The fade takes 480 of the 3000 samples, so this run covers both the segment and the steady
    // state after it. Mixing two equal signals may round, hence the tolerance instead of equality.
    out = RunChain (chain, in, 100);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[0].size(); ++i)
            ASSERT_NEAR (out[(size_t) c][i], in[(size_t) c][i], 1e-5) << i;
    FxParamPost (&chain.enable, 0.0f);
    out = RunChain (chain, in, 100);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[0].size(); ++i)
            ASSERT_NEAR (out[(size_t) c][i], in[(size_t) c][i], 1e-5) << i;
}

TEST (RestFxChain, MasterOffPassesTheDryPathAndPostsFloorEvents)
{
    const float fs = 48000.0f;
    RestFx chain (fs, 2);
    // A new chain already holds reset events in its queues. They are checked and drained here,
    // otherwise the counts of 3 and 6 below would include them.
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<MeterEvent> events = Drain (chain.GetLevelQueues(), c);
        ASSERT_FALSE (events.empty());
        for (const MeterEvent& ev : events)
            EXPECT_EQ (ev.kind, REST_EVENT_RESET);
    }
    Drain (chain.GetGateQueues(), 0);

    FxParamPost (&chain.enable, 0.0f);
    // The hum stage is requested together with master off, to show that the master wins and the
    // output is still the exact input.
    FxParamPost (&chain.humEnable, 1.0f);
    // The first block takes both at once: the chain has not run yet.
    const Signal in = { Noise (768, 5, 0.5f), Noise (768, 6, 0.5f) };
    // 768 samples in blocks of 256 match the chain's own block at 48 kHz, giving three blocks and
    // so three floor events per level queue.
    const Signal out = RunChain (chain, in, 256);
    EXPECT_FALSE (chain.IsMasterOn());
    EXPECT_EQ (out, in);
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<MeterEvent> events = Drain (chain.GetLevelQueues(), c);
        ASSERT_EQ (events.size(), 3u);
        for (size_t b = 0; b < 3; ++b)
        {
            EXPECT_EQ (events[b].kind, REST_EVENT_LEVEL);
            EXPECT_EQ (events[b].value, -160.0f);
            // Each event carries the start time of its block: 0, 256 / 48000 and 512 / 48000
            // seconds.
            EXPECT_FLOAT_EQ (events[b].seconds, (float) (256 * b) / fs);
        }
    }
    const std::vector<MeterEvent> gate = Drain (chain.GetGateQueues(), 0);
    // Each block posts a pair, level first and then gate gain, so block b sits at 2 * b and 2 * b
    // + 1.
    ASSERT_EQ (gate.size(), 6u);
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ (gate[2 * b].kind, REST_EVENT_LEVEL);
        EXPECT_EQ (gate[2 * b].value, -160.0f);
        EXPECT_EQ (gate[2 * b + 1].kind, REST_EVENT_GATE_GAIN);
        EXPECT_EQ (gate[2 * b + 1].value, 0.0f);
    }
    float left = 0.0f;
    float right = 0.0f;
    // No output peak is collected while the master is off, so the read reports nothing new.
    EXPECT_EQ (chain.GetOutputLevels (&left, &right), 0);
}

TEST (RestFxChain, MeteringReadsAndResetsTheOutputPeaks)
{
    RestFx chain (44100.0f, 2);
    Signal in = { Channel (512, 0.0f), Channel (512, 0.0f) };
    // Peaks count by magnitude, so the negative sample reads 20 * log10 (0.5) = -6.02 dB; 0.125 on
    // the right gives -18.06 dB.
    in[0][17] = -0.5f;
    in[1][300] = 0.125f;
    RunChain (chain, in, 512);
    float left = 0.0f;
    float right = 0.0f;
    EXPECT_EQ (chain.GetOutputLevels (&left, &right), 1);
    EXPECT_NEAR (left, -6.0206, 1e-3);
    EXPECT_NEAR (right, -18.0618, 1e-3);
    // The first read took the peaks. With no block in between, the second returns 0 but still
    // writes the floor of -144.
    EXPECT_EQ (chain.GetOutputLevels (&left, &right), 0);
    EXPECT_EQ (left, -144.0f);
    // A silent block returns 1 with the floor level, which lets a reader tell silence from no new
    // audio.
    RunChain (chain, { Channel (256, 0.0f), Channel (256, 0.0f) }, 256);
    EXPECT_EQ (chain.GetOutputLevels (&left, &right), 1);
    EXPECT_EQ (left, -144.0f);
    EXPECT_EQ (right, -144.0f);
}

// The analyser sees the unprocessed signal before the hum stage, the
// hum-free one after it, and nothing while the hum stage is off.
TEST (RestFxChain, AnalyserPlacement)
{
    const float fs = 48000.0f;
    const int fft = 32768;
    // 41 * 48000 / 32768 is about 60.06 Hz. Lying exactly on a bin, the hum can be read from
    // row[41] alone.
    const double f0 = 41.0 * fs / fft;   // on bin 41
    const Channel x = MakeTones (HumTones (f0, 1, 0.3), fs, 3 * fft);
    std::vector<float> row ((size_t) fft / 2 + 1);
    float* rows[1] = { row.data() };

    struct Case
    {
        bool humStage;
        bool before;
        bool spectrum;
        double level;   // power at the hum's bin
    };
    // An amplitude of 0.3 gives 0.3 * 0.3 = 0.09 before the hum stage and nearly 0 after it. The
    // level in the last case is not used, since no spectrum is expected there.
    const Case cases[] = { { true, true, true, 0.09 }, { true, false, true, 0.0 }, { false, true, false, 0.0 } };
    for (const Case& k : cases)
    {
        RestFx chain (fs, 1);
        HumBuzz* hb = chain.GetHumBuzz();
        // Two switches share a name: the chain's cell runs the stage, the module's cell enables
        // the hum removal inside it. Both are needed for the hum to disappear.
        FxParamPost (&chain.humEnable, k.humStage ? 1.0f : 0.0f);
        FxParamPost (&hb->humEnable, 1.0f);
        FxParamPost (&hb->humFrequency, (float) f0);
        chain.SetAnalyserMode (true, k.before);
        RunChain (chain, { x }, 500);
        ASSERT_EQ (SpectAnalyzerRead (chain.GetAnalyser(), rows), k.spectrum);
        if (k.spectrum)
        {
            EXPECT_NEAR (row[41], k.level, 0.002) << k.before;
        }
    }
}

TEST (RestFxChain, ResetClearsStateButKeepsTheSwitches)
{
    RestFx chain (48000.0f, 2);
    FxParamPost (&chain.humEnable, 1.0f);
    FxParamPost (&chain.gain, -6.0f);
    chain.SetAnalyserMode (true, true);
    // 40000 samples exceed the transform length of 32768, so a spectrum is ready before the reset
    // and its absence afterwards means something.
    RunChain (chain, { Noise (40000, 1, 0.5f), Noise (40000, 2, 0.5f) }, 512);
    Drain (chain.GetLevelQueues(), 0);
    Drain (chain.GetGateQueues(), 0);
    ASSERT_TRUE (SpectDataIsReady (chain.GetAnalyserData()));

    chain.Reset();
    EXPECT_TRUE (chain.IsHumStageOn());
    EXPECT_TRUE (chain.IsMasterOn());
    EXPECT_FALSE (SpectDataIsReady (chain.GetAnalyserData()));
    const std::vector<MeterEvent> level = Drain (chain.GetLevelQueues(), 0);
    // Just the one reset event may remain, stamped 0 seconds: the event clock restarts although
    // 40000 samples have gone by.
    ASSERT_EQ (level.size(), 1u);
    EXPECT_EQ (level[0].kind, REST_EVENT_RESET);
    EXPECT_EQ (level[0].seconds, 0.0f);
    const std::vector<MeterEvent> gate = Drain (chain.GetGateQueues(), 0);
    ASSERT_EQ (gate.size(), 1u);
    EXPECT_EQ (gate[0].kind, REST_EVENT_RESET);
    // The gain stays where it was.
    const Signal out = RunChain (chain, { Channel (10, 0.5f), Channel (10, 0.5f) }, 10);
    // Checking the very first sample shows that the gain does not ramp up again from unity: 0.5 *
    // 0.501 = 0.251 at once.
    EXPECT_NEAR (out[0][0], 0.5 * std::pow (10.0, -6.0 / 20.0), 1e-6);
}

// While the hum stage does not run, toggling its monitor neither queues work
// in the idle module nor leaves it in the wrong monitor state.
TEST (RestFxChain, HumMonitorTogglesWhileTheStageIsOffLeaveNothingQueued)
{
    RestFx chain (48000.0f, 1);
    HumBuzz* hb = chain.GetHumBuzz();
    FxParamPost (&chain.humEnable, 1.0f);
    // 2048 samples outlast the 480-sample segment, so the stage has really run before it is
    // switched off, and the switch-off below has ended too.
    RunChain (chain, { Channel (2048, 0.1f) }, 256);
    FxParamPost (&chain.humEnable, 0.0f);
    RunChain (chain, { Channel (2048, 0.1f) }, 256);
    ASSERT_FALSE (chain.IsHumStageOn());
    // The toggles start with on and, being an odd number, end with on. The final output check
    // therefore runs with the monitor still requested. Repeating them would make any work left in
    // the queue show.
    for (int i = 0; i < 21; ++i)
    {
        FxParamPost (&chain.humMonitor, (float) ((i + 1) % 2));
        RunChain (chain, { Channel (1024, 0.1f) }, 256);
        EXPECT_EQ (hb->GetNumQueued(), 0);
        EXPECT_EQ (hb->IsMonitorOn(), (i + 1) % 2 == 1);
    }
    // The output stays the dry signal throughout.
    const Signal out = RunChain (chain, { Channel (512, 0.1f) }, 256);
    EXPECT_EQ (out[0], Channel (512, 0.1f));
}

TEST (RestFxChain, MonitorWithTheHumStageOnReplacesTheOutput)
{
    const float fs = 48000.0f;
    RestFx chain (fs, 1);
    HumBuzz* hb = chain.GetHumBuzz();
    FxParamPost (&chain.humEnable, 1.0f);
    FxParamPost (&chain.humMonitor, 1.0f);
    FxParamPost (&chain.monGain, 6.0f);
    FxParamPost (&hb->humEnable, 1.0f);
    FxParamPost (&hb->humFrequency, 50.0f);
    const Channel x = MakeTones ({ { 50.0, 0.1, 0.0 } }, fs, 48000);
    // The tone sits on the notch frequency, so the monitor carries all of it, raised by 6 dB from
    // 0.1 to about 0.2. Measuring the second half skips the settling and spans 25 whole periods of
    // 50 Hz.
    const Signal out = RunChain (chain, { x }, 256);
    EXPECT_TRUE (chain.IsMonitoring());
    EXPECT_NEAR (Db (ToneAmplitude (out[0].data(), 24000, 24000, 50.0, fs) / (0.1 * std::pow (10.0, 6.0 / 20.0))),
                 0.0, 0.05);
    // Another stage's monitor wanted without its stage: silence.
    FxParamPost (&chain.humMonitor, 0.0f);
    // Lets the hum monitor's switch-off finish on its own before the noise monitor is requested.
    RunChain (chain, { x }, 256);
    FxParamPost (&chain.noiseMonitor, 1.0f);
    const Signal silent = RunChain (chain, { x }, 256);
    // The first 1000 samples are left out because they hold the fade to silence.
    EXPECT_LT (MaxAbs (silent[0], 1000, 48000), 1e-9);
}

namespace
{
// A chain with the hum stage on as the product's presets run it: five hum
// notches at 50 Hz, the buzz comb and both band limits; analyser before the
// hum stage.
void SetHumRoad (RestFx& chain)
{
    // Call this before the first block, so that the settings are in place from the start and not
    // faded in.
    HumBuzz* hb = chain.GetHumBuzz();
    FxParamPost (&chain.humEnable, 1.0f);
    FxParamPost (&hb->humEnable, 1.0f);
    FxParamPost (&hb->humFrequency, 50.0f);
    FxParamPost (&hb->harmonics, 5.0f);
    FxParamPost (&hb->buzzEnable, 1.0f);
    FxParamPost (&hb->buzzFrequency, 50.0f);
    FxParamPost (&hb->lowpassEnable, 1.0f);
    FxParamPost (&hb->highpassEnable, 1.0f);
    chain.SetAnalyserMode (true, true);
}

class RestFxBadInput : public testing::TestWithParam<std::tuple<float, BadSamples>>
{
};
} // namespace

// One bad input sample (or a burst) at 1 s must not stay in the hum stage's
// filters: the output stays finite, returns to what clean input gives, and
// the analyser and meters keep working.
TEST_P (RestFxBadInput, IsConcealedAndLeavesNoTrace)
{
    const auto [fs, bad] = GetParam();
    // The time plan is bad samples at 1 s, meters read at 1.5 s and hum depth measured from 2.5 to
    // 3 s. At 48 kHz these are samples 48000, 72000 and 120000 to 144000.
    const int64_t length = (int64_t) (3.0 * fs);
    const int64_t at = (int64_t) fs;
    const int64_t firstPart = (int64_t) (1.5 * fs);
    const Channel x = MakeTones (HumAndProgramme(), fs, length);
    Signal input = { x, x };
    InsertBadSamples (input, bad, at);

    RestFx clean (fs, 2);
    SetHumRoad (clean);
    const Signal reference = RunChain (clean, { x, x }, 256);

    RestFx chain (fs, 2);
    SetHumRoad (chain);
    // The run is split so that the analyser and meters are read while they still reflect the bad
    // samples. At 48 kHz a spectrum of 32768 samples ending at 72000 reaches back to 39232, before
    // the bad sample at 48000.
    const Signal head = { Channel (input[0].begin(), input[0].begin() + firstPart),
                          Channel (input[1].begin(), input[1].begin() + firstPart) };
    Signal out = RunChain (chain, head, 256);

    // Spectra that covered the bad samples, and the meters, are finite.
    const int bins = chain.GetAnalyserData()->fftSize / 2 + 1;
    std::vector<float> row ((size_t) bins);
    float* rows[1] = { row.data() };
    ASSERT_TRUE (SpectAnalyzerRead (chain.GetAnalyser(), rows));
    EXPECT_TRUE (AllFinite (row));
    float left = 0.0f, right = 0.0f;
    EXPECT_EQ (chain.GetOutputLevels (&left, &right), 1);
    EXPECT_TRUE (std::isfinite (left) && std::isfinite (right));
    // A concealed sample must not show up as a full-scale peak either.
    EXPECT_LT (left, 0.0f);

    const Signal tail = { Channel (input[0].begin() + firstPart, input[0].end()),
                          Channel (input[1].begin() + firstPart, input[1].end()) };
    const Signal rest = RunChain (chain, tail, 256);
    for (int c = 0; c < 2; ++c)
        out[(size_t) c].insert (out[(size_t) c].end(), rest[(size_t) c].begin(), rest[(size_t) c].end());

    const int64_t window = (int64_t) (0.5 * fs);
    const int64_t late = (int64_t) (2.5 * fs);
    const double humIn = HumAmplitude (x, late, window, fs);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const Channel& y = out[(size_t) c];
        const Channel& r = reference[(size_t) c];
        EXPECT_TRUE (AllFinite (y));
        // Hum removal is at full depth at 2.5 s.
        const double depth = Db (humIn / HumAmplitude (y, late, window, fs));
        const double cleanDepth = Db (humIn / HumAmplitude (r, late, window, fs));
        EXPECT_GE (depth, 60.0);
        // The result may trail the clean run by 1 dB, with the clean depth capped at 100: a clean
        // 70 dB asks for 69, a clean 130 dB for 99.
        EXPECT_GE (depth, std::min (cleanDepth, 100.0) - 1.0);
        // No click where the bad samples were or after them.
        EXPECT_LE (MaxStep (y, at - 1, at + window), MaxStep (x, 1, length));
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndKinds, RestFxBadInput,
                          testing::Combine (testing::Values (44100.0f, 48000.0f), testing::ValuesIn (BadSampleCases())),
                          [] (const auto& info) {
                              // GoogleTest wants unique names of letters, digits and underscores,
                              // so the case names must keep to that as well.
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_" + std::get<1> (info.param).name;
                          });

// With the hum stage off (the host's bypass) or the master off, bad samples
// pass as they came, and the output meter ignores them.
TEST (RestFxChain, BypassedChainPassesBadSamplesUntouched)
{
    const float fs = 48000.0f;
    for (const bool masterOff : { false, true })
    {
        SCOPED_TRACE (masterOff ? "master off" : "hum stage off");
        RestFx chain (fs, 2);
        SetHumRoad (chain);
        RunChain (chain, { Channel (4800, 0.0f), Channel (4800, 0.0f) }, 256);
        FxParamPost (masterOff ? &chain.enable : &chain.humEnable, 0.0f);
        // 4800 samples are ten segments, so the fade to bypass is over before the bad samples
        // arrive; a running fade would alter the bits.
        RunChain (chain, { Channel (4800, 0.0f), Channel (4800, 0.0f) }, 256);
        float left = 0.0f, right = 0.0f;
        // Empties the peak meter, so the later read covers only the blocks with bad samples.
        chain.GetOutputLevels (&left, &right);

        Signal in = { Noise (2048, 3, 0.5f), Noise (2048, 4, 0.5f) };
        in[0][5] = std::numeric_limits<float>::quiet_NaN();
        in[0][700] = std::numeric_limits<float>::infinity();
        in[1][701] = -std::numeric_limits<float>::infinity();
        const Signal out = RunChain (chain, in, 256);
        // Compared bit by bit, because NaN never equals itself and a float comparison would fail
        // even on an untouched sample.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (out[(size_t) c].data(), in[(size_t) c].data(), 2048 * sizeof (float)), 0);
        chain.GetOutputLevels (&left, &right);
        EXPECT_TRUE (std::isfinite (left) && std::isfinite (right));
    }
}
