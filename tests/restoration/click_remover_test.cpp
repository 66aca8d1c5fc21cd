#include "restoration/ClickRemover.h"

#include "dsp/MeterEvent.h"
#include "restoration/RestFx.h"
#include "restoration/tone_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace
{
struct RemoverDeleter
{
    void operator() (ClickRemover* set) const { ClickRemoverDelete (set); }
};
using RemoverPtr = std::unique_ptr<ClickRemover, RemoverDeleter>;

struct QueueDeleter
{
    void operator() (MeterQueueSet* set) const { MeterQueueSetDelete (set); }
};
using QueuePtr = std::unique_ptr<MeterQueueSet, QueueDeleter>;

typedef std::vector<float> Channel;
typedef std::vector<Channel> Signal;

struct Result
{
    Signal output;
    Signal monitor;
};

// The window length f (0.5 ms, at least 3) and the look-ahead g (10 ms).
int WindowLength (double fs)
{
    return std::max (3, (int) (fs * 0.5 / 1000.0));
}

int LookAhead (double fs)
{
    return (int) (fs * 10.0 / 1000.0);
}

// A remover with a queue set of its own, driven like the chain drives it:
// host blocks through ClickRemoverProcess, the queue clock advanced after
// each block.
class Rig
{
public:
    Rig (double fs, int channels, int capacity = 1600)
        : rate (fs), remover (ClickRemoverCreate ((float) fs, channels)),
          queues (MeterQueueSetCreate ((float) fs, channels, capacity))
    {
        if (remover != nullptr)
            ClickRemoverSetQueue (remover.get(), queues.get());
    }

    Result Run (const Signal& in, int64_t block = 256, bool withMonitor = true)
    {
        Result r { in, Signal (in.size(), Channel (in[0].size(), 0.0f)) };
        const int64_t length = (int64_t) in[0].size();
        for (int64_t pos = 0; pos < length; pos += block)
        {
            const int64_t n = std::min (block, length - pos);
            float* io[kClickRemoverMaxChannels] = {};
            float* mon[kClickRemoverMaxChannels] = {};
            for (size_t c = 0; c < in.size(); ++c)
            {
                io[c] = r.output[c].data() + pos;
                mon[c] = r.monitor[c].data() + pos;
            }
            ClickRemoverProcess (remover.get(), io, io, withMonitor ? mon : nullptr, n);
            MeterQueueSetAdvanceClock (queues.get(), (int) n);
        }
        return r;
    }

    std::vector<MeterEvent> Events (int channel)
    {
        std::vector<MeterEvent> events (100000);
        int count = (int) events.size();
        MeterQueueRead (queues.get(), channel, events.data(), &count);
        events.resize ((size_t) count);
        return events;
    }

    int f() const { return WindowLength (rate); }
    int g() const { return LookAhead (rate); }
    int Latency() const { return ClickRemoverLatency (remover.get()); }

    double rate;
    RemoverPtr remover;
    QueuePtr queues;
};

Channel Sine (double freq, double amp, double fs, size_t n)
{
    return tone::Tones ({ { freq, amp } }, fs, n);
}

// x delayed by d samples, zeros before.
Channel Delayed (const Channel& x, int d)
{
    Channel y (x.size(), 0.0f);
    for (size_t i = (size_t) d; i < x.size(); ++i)
        y[i] = x[i - (size_t) d];
    return y;
}

double MaxAbs (const Channel& x, size_t from = 0)
{
    double largest = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        largest = std::max (largest, (double) std::fabs (x[i]));
    return largest;
}

// Index of the first sample where a and b differ, or -1.
int64_t FirstDifference (const Channel& a, const Channel& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int64_t) i;
    return -1;
}

// Expects y to be the delayed input d everywhere but [start, start + length),
// where it runs in a straight line from d[start] to d[start + length].
void ExpectBridge (const Channel& y, const Channel& d, int64_t start, int64_t length)
{
    ASSERT_GE (start, 0);
    ASSERT_LT (start + length, (int64_t) y.size());
    const double from = d[(size_t) start];
    const double to = d[(size_t) (start + length)];
    for (int64_t j = 0; j <= length; ++j)
        ASSERT_NEAR (y[(size_t) (start + j)], from + (to - from) * (double) j / (double) length, 1e-5)
            << "bridge sample " << j << " of " << length;
    for (int64_t i = 0; i < (int64_t) y.size(); ++i)
    {
        if (i >= start && i <= start + length)
            continue;
        ASSERT_EQ (y[(size_t) i], d[(size_t) i]) << "outside the bridge at " << i;
    }
}
}

// ---------------------------------------------------------------------------
// Lengths and latency by sample rate

struct RateCase
{
    double fs;
    int latency;
    int ringSize;
    int bridgeLength;
};

void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.fs << " Hz";
}

class ClickRemoverRates : public ::testing::TestWithParam<RateCase>
{
};

// The output is the input delayed by exactly the reported latency; 97600 Hz
// is a rate whose f + g is itself a power of two.
TEST_P (ClickRemoverRates, OutputIsTheInputDelayedByTheLatency)
{
    const RateCase c = GetParam();
    Rig rig (c.fs, 1);
    ASSERT_NE (rig.remover, nullptr);
    EXPECT_EQ (rig.Latency(), c.latency);
    EXPECT_EQ (rig.remover->detectors[0]->ringSize, c.ringSize);
    EXPECT_EQ (rig.remover->detectors[0]->bridgeLength, c.bridgeLength);

    const Channel x = Sine (c.fs / 37.3, 0.5, c.fs, (size_t) (0.3 * c.fs));
    const Result r = rig.Run ({ x });
    EXPECT_EQ (FirstDifference (r.output[0], Delayed (x, c.latency)), -1);
    EXPECT_TRUE (rig.Events (0).empty());
}

// A lone impulse of 1.0 gives one click event at the variance of one sample
// in the window, 1/f, and is bridged from 0 to 0.
TEST_P (ClickRemoverRates, LoneImpulseIsReportedOnceAndRemoved)
{
    const RateCase c = GetParam();
    Rig rig (c.fs, 1);
    Channel x ((size_t) (0.2 * c.fs), 0.0f);
    x[(size_t) (0.05 * c.fs)] = 1.0f;
    const Result r = rig.Run ({ x });

    EXPECT_EQ (MaxAbs (r.output[0]), 0.0);
    const std::vector<MeterEvent> events = rig.Events (0);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, REST_EVENT_CLICK);
    EXPECT_NEAR (events[0].value, 10.0 * std::log10 (1.0 / rig.f()), 1e-4);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, ClickRemoverRates,
                          ::testing::Values (RateCase { 44100.0, 463, 512, 110 }, RateCase { 48000.0, 504, 512, 120 },
                                             RateCase { 96000.0, 1008, 1024, 240 }, RateCase { 8000.0, 84, 128, 20 },
                                             RateCase { 192000.0, 2016, 2048, 480 },
                                             RateCase { 97600.0, 1024, 2048, 243 },
                                             // Below 6000 Hz the window keeps 3 samples.
                                             RateCase { 5000.0, 53, 64, 13 }, RateCase { 2000.0, 23, 32, 7 },
                                             RateCase { 1000.0, 13, 16, 5 }));

TEST (ClickRemover, SilenceStaysSilentWithoutEvents)
{
    Rig rig (44100.0, 2);
    const Result r = rig.Run ({ Channel (44100, 0.0f), Channel (44100, 0.0f) });
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (MaxAbs (r.output[c]), 0.0);
        EXPECT_EQ (MaxAbs (r.monitor[c]), 0.0);
        EXPECT_TRUE (rig.Events (c).empty());
    }
}

// Running tones from 50 Hz to 8 kHz, started abruptly at full level, are
// passed untouched.
TEST (ClickRemover, RunningTonesAreNotClicks)
{
    for (double fs : { 44100.0, 48000.0 })
        for (double freq : { 50.0, 60.0, 440.0, 1000.0, 3000.0, 8000.0 })
        {
            Rig rig (fs, 1);
            const Channel x = Sine (freq, 0.5, fs, (size_t) fs);
            const Result r = rig.Run ({ x });
            EXPECT_EQ (FirstDifference (r.output[0], Delayed (x, rig.Latency())), -1) << fs << " Hz, " << freq;
            EXPECT_TRUE (rig.Events (0).empty()) << fs << " Hz, " << freq;
        }
}

// ---------------------------------------------------------------------------
// Bridging

struct BridgeCase
{
    double fs;
    float clickMs;
    int clickLength;   // samples of the bridge from the click on
};

void PrintTo (const BridgeCase& c, std::ostream* os)
{
    *os << c.fs << " Hz, " << c.clickMs << " ms";
}

class ClickRemoverBridge : public ::testing::TestWithParam<BridgeCase>
{
};

// A spike on a running 60 Hz tone is replaced by a straight line between the
// tone samples at the bridge's ends. The click is accepted when it is g + 2
// samples old, so the bridge starts f - 2 samples before it and ends after
// the click length.
TEST_P (ClickRemoverBridge, SpikeOnAToneBecomesAStraightLine)
{
    const BridgeCase c = GetParam();
    Rig rig (c.fs, 1);
    ClickRemoverSetTime (rig.remover.get(), c.clickMs);

    const Channel clean = Sine (60.0, 0.3, c.fs, (size_t) (0.4 * c.fs));
    Channel x = clean;
    const int64_t click = (int64_t) (0.2 * c.fs) + 7;
    x[(size_t) click] += 0.8f;
    const Result r = rig.Run ({ x });

    ASSERT_EQ (rig.Events (0).size(), 1u);
    const int latency = rig.Latency();
    const int f = rig.f();
    const Channel d = Delayed (clean, latency);
    ExpectBridge (r.output[0], d, click + latency - f + 2, f + c.clickLength);
}

INSTANTIATE_TEST_SUITE_P (RatesAndClickTimes, ClickRemoverBridge,
                          ::testing::Values (BridgeCase { 44100.0, 2.0f, 88 }, BridgeCase { 44100.0, 0.5f, 22 },
                                             BridgeCase { 44100.0, 5.0f, 220 },
                                             // The bridge ends at the newest sample.
                                             BridgeCase { 44100.0, 10.0f, 441 },
                                             BridgeCase { 48000.0, 2.0f, 96 }, BridgeCase { 96000.0, 3.0f, 288 },
                                             // Outside the cell's range: never beyond the newest sample,
                                             // never shorter than the pre-roll.
                                             BridgeCase { 48000.0, 25.0f, 480 }, BridgeCase { 48000.0, -1.0f, 0 }));

TEST (ClickRemover, ClickTimeNaNIsIgnored)
{
    Rig rig (48000.0, 1);
    ClickRemoverSetTime (rig.remover.get(), 5.0f);
    ClickRemoverSetTime (rig.remover.get(), std::nanf (""));
    EXPECT_EQ (rig.remover->detectors[0]->bridgeLength, 24 + 240);
    EXPECT_EQ (rig.remover->detectors[0]->bridgeEndOffset, 480 - 240);
}

// Monitor plus delayed input is the output; outside the bridges the monitor
// is silent.
TEST (ClickRemover, MonitorCarriesWhatTheBridgesChange)
{
    const double fs = 48000.0;
    Rig rig (fs, 1);
    const Channel clean = Sine (60.0, 0.3, fs, (size_t) (0.5 * fs));
    Channel x = clean;
    for (size_t at : { 9000u, 12000u, 16001u })
        x[at] -= 0.7f;
    const Result r = rig.Run ({ x });
    ASSERT_EQ (rig.Events (0).size(), 3u);

    const Channel d = Delayed (x, rig.Latency());
    int64_t changed = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR (r.monitor[0][i] + d[i], r.output[0][i], 1e-7) << i;
        if (r.output[0][i] != d[i])
            ++changed;
        else
            ASSERT_EQ (r.monitor[0][i], 0.0f) << i;
    }
    // Each bridge changes at most f + h - 1 samples (its first is the input).
    EXPECT_GT (changed, 0);
    EXPECT_LE (changed, 3 * (24 + 96 - 1));
}

// ---------------------------------------------------------------------------
// Detection

// Over a tone at a quarter of the sample rate the window variance is
// constant, so a spike on a zero sample raises it by a known ratio: 0.5 dB
// above the threshold is a click, 0.5 dB below is not.
TEST (ClickRemover, OnsetNeedsTheThresholdRiseOfTheVariance)
{
    const double fs = 48000.0;
    const double amp = 0.05;
    const int f = WindowLength (fs);   // a multiple of 4: the window holds whole periods
    const double v0 = f * amp * amp / (2.0 * (f - 1));

    for (float threshold : { 4.0f, 10.0f, 12.0f, 20.0f })
        for (double margin : { 0.5, -0.5 })
        {
            Rig rig (fs, 1);
            ClickRemoverSetThreshold (rig.remover.get(), threshold);

            Channel x ((size_t) (0.3 * fs));
            const float pattern[4] = { 0.0f, (float) amp, 0.0f, (float) -amp };
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = pattern[i % 4];
            const double ratio = std::pow (10.0, (threshold + margin) / 10.0);
            x[4 * 2500] += (float) std::sqrt ((ratio - 1.0) * f * v0);
            rig.Run ({ x });

            const std::vector<MeterEvent> events = rig.Events (0);
            if (margin > 0.0)
            {
                ASSERT_EQ (events.size(), 1u) << threshold;
                EXPECT_NEAR (events[0].value, 10.0 * std::log10 (v0 * ratio), 0.01) << threshold;
            }
            else
            {
                EXPECT_TRUE (events.empty()) << threshold;
            }
        }
}

// The tracker falls 600 dB a second after loud material: a click of fixed
// size after a steady burst is found from a gap that grows with the burst's
// level, by 1/600 s per dB. Measuring that growth between two burst levels
// leaves out the fixed parts of the delay (window, history).
TEST (ClickRemover, TrackerFallsSixHundredDecibelsASecond)
{
    const double fs = 48000.0;
    const int f = WindowLength (fs);   // a multiple of 4: the window holds whole periods
    const int burstLength = (int) (0.02 * fs);
    const double levelStepDb = 12.0;

    // Shortest gap between the burst and a 0.1 impulse at which the impulse
    // is reported; the gap that no longer finds it is one sample shorter.
    auto shortestGap = [&] (double amp) {
        auto found = [&] (int gap) {
            Rig rig (fs, 1);
            Channel x ((size_t) (burstLength + gap + 0.03 * fs), 0.0f);
            const float pattern[4] = { 0.0f, (float) amp, 0.0f, (float) -amp };
            for (int i = 0; i < burstLength; ++i)
                x[(size_t) i] = pattern[i % 4];
            x[(size_t) (burstLength + gap)] = 0.1f;
            rig.Run ({ x });
            return ! rig.Events (0).empty();
        };
        int low = f, high = (int) (0.2 * fs);
        EXPECT_FALSE (found (low));
        EXPECT_TRUE (found (high));
        while (high - low > 1)
        {
            const int middle = (low + high) / 2;
            (found (middle) ? high : low) = middle;
        }
        return high;
    };

    const int quieter = shortestGap (0.3);
    const int louder = shortestGap (0.3 * std::pow (10.0, levelStepDb / 20.0));
    const double decayDbPerSecond = levelStepDb / ((louder - quieter) / fs);
    EXPECT_NEAR (decayDbPerSecond, 600.0, 3.0) << quieter << " and " << louder << " samples";
}

struct BurstCase
{
    double ms;
    bool removed;
};

void PrintTo (const BurstCase& c, std::ostream* os)
{
    *os << c.ms << " ms";
}

class ClickRemoverBurst : public ::testing::TestWithParam<BurstCase>
{
};

// A noise burst in silence: while its variance has fallen again within the
// millisecond after its peak it is a click and bridged away; one that stays
// loud is material and passes.
TEST_P (ClickRemoverBurst, ShortBurstsGoLongOnesStay)
{
    const BurstCase c = GetParam();
    const double fs = 44100.0;
    Rig rig (fs, 1);
    Channel x ((size_t) (0.2 * fs), 0.0f);
    const Channel noise = tone::Noise ((size_t) (c.ms * fs / 1000.0), 0.5, 11);
    std::copy (noise.begin(), noise.end(), x.begin() + 4410);
    const Result r = rig.Run ({ x });

    if (c.removed)
    {
        EXPECT_EQ (rig.Events (0).size(), 1u);
        EXPECT_EQ (MaxAbs (r.output[0]), 0.0);
    }
    else
    {
        EXPECT_TRUE (rig.Events (0).empty());
        EXPECT_EQ (FirstDifference (r.output[0], Delayed (x, rig.Latency())), -1);
    }
}

INSTANTIATE_TEST_SUITE_P (Durations, ClickRemoverBurst,
                          ::testing::Values (BurstCase { 0.1, true }, BurstCase { 0.4, true },
                                             BurstCase { 3.0, false }, BurstCase { 5.0, false },
                                             BurstCase { 20.0, false }));

// A minute of loud noise must leave no false variance behind: a quiet click
// in the silence after it is still found and removed.
TEST (ClickRemover, QuietClickAfterAMinuteOfLoudNoise)
{
    const double fs = 48000.0;
    Rig rig (fs, 1, 100000);
    const size_t loud = (size_t) (60.0 * fs);
    Channel x = tone::Noise (loud, 0.5, 3);
    x.resize (loud + (size_t) (0.5 * fs), 0.0f);
    const size_t click = loud + (size_t) (0.3 * fs);
    x[click] = 0.002f;

    rig.Run ({ Channel (x.begin(), x.begin() + (long) loud) }, 4096);
    rig.Events (0);
    const Result tail = rig.Run ({ Channel (x.begin() + (long) loud, x.end()) }, 4096);

    EXPECT_EQ (rig.Events (0).size(), 1u);
    EXPECT_EQ (MaxAbs (tail.output[0], (size_t) (0.1 * fs)), 0.0);
}

// ---------------------------------------------------------------------------
// Channels, queues and life cycle

TEST (ClickRemover, ChannelsAreIndependentAndReportOnTheirOwnQueue)
{
    const double fs = 44100.0;
    Rig rig (fs, 2);
    const Channel left = Sine (60.0, 0.3, fs, (size_t) (0.3 * fs));
    const Channel right = Sine (50.0, 0.2, fs, (size_t) (0.3 * fs));
    Signal x { left, right };
    x[0][5000] += 0.9f;
    x[1][9000] -= 0.9f;
    x[1][12000] -= 0.9f;
    const Result r = rig.Run (x);

    EXPECT_EQ (rig.Events (0).size(), 1u);
    EXPECT_EQ (rig.Events (1).size(), 2u);
    const int f = rig.f();
    ExpectBridge (r.output[0], Delayed (left, rig.Latency()), 5000 + rig.Latency() - f + 2, f + 88);
    EXPECT_EQ (FirstDifference (r.output[1], Delayed (x[1], rig.Latency())), 9000 + rig.Latency() - f + 3);
}

// A full queue drops the event; detection and bridging go on.
TEST (ClickRemover, FullQueueDropsEventsButClicksAreStillRemoved)
{
    const double fs = 44100.0;
    Rig rig (fs, 1, 1);
    Channel x ((size_t) (0.5 * fs), 0.0f);
    for (size_t at : { 4410u, 8820u, 13230u })
        x[at] = 0.5f;
    const Result r = rig.Run ({ x });
    EXPECT_EQ (rig.Events (0).size(), 1u);
    EXPECT_EQ (MaxAbs (r.output[0]), 0.0);
}

// A second click accepted while a bridge runs continues from the bridge's
// current value: the output has no jump.
TEST (ClickRemover, OverlappingClicksContinueTheBridge)
{
    const double fs = 44100.0;
    Rig rig (fs, 1);
    const Channel clean = Sine (60.0, 0.3, fs, (size_t) (0.3 * fs));
    Channel x = clean;
    x[6000] += 0.5f;
    // Four times the first, so that its variance clears the first one's
    // decaying maximum; accepted 100 samples into the first 110-sample bridge.
    x[6000 + 100] += 3.0f;
    const Result r = rig.Run ({ x });
    ASSERT_EQ (rig.Events (0).size(), 2u);
    EXPECT_LT (tone::MaxStep (r.output[0], 0), tone::SineStepBound ({ { 60.0, 0.3 } }, fs) * 4.0);
    EXPECT_LT (tone::MaxAbsDiff (r.output[0], Delayed (clean, rig.Latency())), 0.1);
}

TEST (ClickRemover, ResetStartsFromSilenceAndKeepsTheSettings)
{
    const double fs = 48000.0;
    Rig rig (fs, 1);
    ClickRemoverSetTime (rig.remover.get(), 5.0f);
    ClickRemoverSetThreshold (rig.remover.get(), 15.0f);

    // Stop inside a bridge, with loud material in the ring and the sums.
    Channel x = Sine (60.0, 0.3, fs, 9000);
    x[8400] += 0.8f;
    rig.Run ({ x });
    ASSERT_EQ (rig.Events (0).size(), 1u);
    ASSERT_GT (rig.remover->detectors[0]->bridgeRemaining, 0);

    ClickRemoverReset (rig.remover.get());
    EXPECT_EQ (rig.remover->detectors[0]->threshold, 15.0f);
    EXPECT_EQ (rig.remover->detectors[0]->samplesProcessed, 9000);

    const Result quiet = rig.Run ({ Channel (4800, 0.0f) });
    EXPECT_EQ (MaxAbs (quiet.output[0]), 0.0);
    EXPECT_EQ (MaxAbs (quiet.monitor[0]), 0.0);
    EXPECT_TRUE (rig.Events (0).empty());

    // The 5 ms click time survived the reset.
    const Channel clean = Sine (60.0, 0.3, fs, 19200);
    Channel y = clean;
    y[9600] += 0.8f;
    const Result after = rig.Run ({ y });
    ASSERT_EQ (rig.Events (0).size(), 1u);
    ExpectBridge (after.output[0], Delayed (clean, rig.Latency()), 9600 + rig.Latency() - 24 + 2, 24 + 240);
}

// Output, monitor and events are the same however the host cuts its blocks.
TEST (ClickRemover, AnyBlockSplitGivesTheSameResult)
{
    const double fs = 44100.0;
    const size_t n = (size_t) (0.5 * fs);
    Signal x { tone::Tones ({ { 60.0, 0.2 }, { 700.0, 0.05 } }, fs, n), Sine (90.0, 0.25, fs, n) };
    x[0][3000] += 0.9f;
    x[0][7000] -= 0.8f;
    x[1][7050] += 0.9f;
    const Channel burst = tone::Noise (441, 0.4, 5);
    std::copy (burst.begin(), burst.end(), x[1].begin() + 12000);

    Rig whole (fs, 2);
    const Result reference = whole.Run (x, (int64_t) n);
    const std::vector<MeterEvent> refEvents[2] = { whole.Events (0), whole.Events (1) };
    ASSERT_EQ (refEvents[0].size(), 2u);

    for (int64_t block : { 1, 3, 64, 257, 4096 })
    {
        Rig split (fs, 2);
        const Result r = split.Run (x, block);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (FirstDifference (r.output[c], reference.output[c]), -1) << block;
            EXPECT_EQ (FirstDifference (r.monitor[c], reference.monitor[c]), -1) << block;
            const std::vector<MeterEvent> events = split.Events (c);
            ASSERT_EQ (events.size(), refEvents[c].size()) << block;
            for (size_t k = 0; k < events.size(); ++k)
                EXPECT_EQ (events[k].value, refEvents[c][k].value) << block;
        }
    }
}

TEST (ClickRemover, ProcessingSettingsAndResetAllocateNothing)
{
    const double fs = 48000.0;
    Rig rig (fs, 2);
    Signal x { Sine (60.0, 0.3, fs, 48000), Sine (60.0, 0.3, fs, 48000) };
    x[0][10000] += 0.8f;
    x[1][20000] += 0.8f;
    float* io[2] = { x[0].data(), x[1].data() };
    Channel m0 (48000), m1 (48000);
    float* mon[2] = { m0.data(), m1.data() };

    tone::AllocationWatch watch;
    ClickRemoverSetThreshold (rig.remover.get(), 8.0f);
    ClickRemoverSetTime (rig.remover.get(), 3.0f);
    ClickRemoverProcess (rig.remover.get(), io, io, mon, 24000);
    ClickRemoverReset (rig.remover.get());
    float* later[2] = { x[0].data() + 24000, x[1].data() + 24000 };
    ClickRemoverProcess (rig.remover.get(), later, later, nullptr, 24000);
    EXPECT_EQ (watch.Count(), 0);
}

TEST (ClickRemover, CreationRefusesUnusableRatesAndCutsChannels)
{
    for (float fs : { 0.0f, -44100.0f, std::nanf (""), INFINITY, 1e12f })
        EXPECT_EQ (ClickRemoverCreate (fs, 2), nullptr) << fs;

    RemoverPtr wide (ClickRemoverCreate (44100.0f, 5));
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->channels, 2);
    EXPECT_NE (wide->detectors[1], nullptr);

    // No channels: nothing to process, no latency, buffers untouched.
    RemoverPtr none (ClickRemoverCreate (44100.0f, 0));
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (ClickRemoverLatency (none.get()), 0);
    float sample = 0.25f;
    float* io[1] = { &sample };
    ClickRemoverSetQueue (none.get(), nullptr);
    ClickRemoverSetThreshold (none.get(), 10.0f);
    ClickRemoverProcess (none.get(), io, io, nullptr, 1);
    ClickRemoverReset (none.get());
    EXPECT_EQ (sample, 0.25f);

    ClickRemoverDelete (nullptr);
}

// Without a queue, clicks are removed all the same.
TEST (ClickRemover, NoQueueNoEventsClicksStillRemoved)
{
    const double fs = 44100.0;
    RemoverPtr remover (ClickRemoverCreate ((float) fs, 1));
    Channel x ((size_t) (0.1 * fs), 0.0f);
    x[1000] = 1.0f;
    float* io[1] = { x.data() };
    ClickRemoverProcess (remover.get(), io, io, nullptr, (int64_t) x.size());
    EXPECT_EQ (MaxAbs (x), 0.0);
}
