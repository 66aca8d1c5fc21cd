#include "restoration/CrackRemover.h"

#include "dsp/MeterEvent.h"
#include "restoration/OnsetDetector.h"
#include "restoration/RestFx.h"
#include "restoration/tone_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
typedef std::vector<float> Channel;
typedef std::vector<Channel> Signal;

struct SetDeleter
{
    void operator() (CrackRemoverSet* set) const { CrackRemoverDeleteSet (set); }
};
using SetPtr = std::unique_ptr<CrackRemoverSet, SetDeleter>;

struct QueueDeleter
{
    void operator() (MeterQueueSet* set) const { MeterQueueSetDelete (set); }
};
using QueuePtr = std::unique_ptr<MeterQueueSet, QueueDeleter>;

constexpr int kQueueCapacity = 1600;

// A set as the chain builds it: queues attached, the chain's defaults
// (24 dB, onset bypass on, onset threshold 12 dB) unless told otherwise.
struct Remover
{
    Remover (double fs, int channels, bool onsetBypass = false, float thresholdDb = 24.0f)
        : set (CrackRemoverCreateSet ((float) fs, channels)),
          queues (MeterQueueSetCreate ((float) fs, std::max (channels, 1), kQueueCapacity))
    {
        EXPECT_NE (set, nullptr);
        CrackRemoverSetQueue (set.get(), queues.get());
        CrackRemoverSetThreshold (set.get(), thresholdDb);
        CrackRemoverSetOnsetBypass (set.get(), onsetBypass);
        CrackRemoverSetOnsetThreshold (set.get(), 12.0f);
    }

    int Latency() const { return CrackRemoverLatency (set.get()); }
    CrackRemover* Channel0() const { return set->removers[0]; }

    // Planar input through the set in blocks (sizes taken in turn from
    // blocks), the queue clock advanced after each block as the chain does.
    Signal Run (const Signal& in, const std::vector<size_t>& blocks, Signal* monitor = nullptr)
    {
        const size_t channels = in.size();
        const size_t length = in[0].size();
        Signal out (channels, Channel (length));
        if (monitor != nullptr)
            monitor->assign (channels, Channel (length, 0.0f));
        size_t pos = 0;
        for (size_t b = 0; pos < length; ++b)
        {
            const size_t n = std::min (blocks[b % blocks.size()], length - pos);
            const float* inputs[kCrackRemoverMaxChannels];
            float* outputs[kCrackRemoverMaxChannels];
            float* monitors[kCrackRemoverMaxChannels];
            for (size_t c = 0; c < channels; ++c)
            {
                inputs[c] = in[c].data() + pos;
                outputs[c] = out[c].data() + pos;
                monitors[c] = monitor != nullptr ? (*monitor)[c].data() + pos : nullptr;
            }
            CrackRemoverProcess (set.get(), inputs, outputs, monitor != nullptr ? monitors : nullptr, (int64_t) n);
            MeterQueueSetAdvanceClock (queues.get(), (int) n);
            pos += n;
        }
        return out;
    }

    Channel RunMono (const Channel& in, size_t block = 256, Channel* monitor = nullptr)
    {
        Signal mon;
        Signal out = Run ({ in }, { block }, monitor != nullptr ? &mon : nullptr);
        if (monitor != nullptr)
            *monitor = mon[0];
        return out[0];
    }

    std::vector<MeterEvent> Events (int queue = 0)
    {
        std::vector<MeterEvent> events (kQueueCapacity);
        int count = kQueueCapacity;
        MeterQueueRead (queues.get(), queue, events.data(), &count);
        events.resize ((size_t) count);
        return events;
    }

    SetPtr set;
    QueuePtr queues;
};

std::vector<int> Kinds (const std::vector<MeterEvent>& events)
{
    std::vector<int> kinds;
    for (const MeterEvent& e : events)
        kinds.push_back (e.kind);
    return kinds;
}

int CountKind (const std::vector<MeterEvent>& events, int kind)
{
    return (int) std::count_if (events.begin(), events.end(), [kind] (const MeterEvent& e) { return e.kind == kind; });
}

Channel Delayed (const Channel& x, int delay)
{
    Channel d (x.size(), 0.0f);
    for (size_t i = (size_t) delay; i < x.size(); ++i)
        d[i] = x[i - (size_t) delay];
    return d;
}

// The replacement signal the output should follow during a crack: the input
// through the rate's FIR set, lined up with the output delay.
Channel LowPassedCopy (const Channel& x, double fs, int latency)
{
    const CrackFilterSet& fir = kCrackFilterTable[CrackFilterIndex ((float) fs)];
    const int shift = latency - fir.taps / 2;
    Channel y (x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double acc = 0.0;
        for (int m = 0; m < fir.taps; ++m)
        {
            const int64_t k = (int64_t) i - shift - m;
            if (k >= 0)
                acc += (double) fir.coefs[m] * x[(size_t) k];
        }
        y[i] = (float) acc;
    }
    return y;
}

Channel Sine (double freq, double amp, double fs, size_t length)
{
    return tone::Tones ({ { freq, amp } }, fs, length);
}

void AddImpulse (Channel& x, size_t at, float amp)
{
    x[at] += amp;
}

double MaxDeviation (const Channel& a, const Channel& b, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from; i < to && i < a.size(); ++i)
        largest = std::max (largest, std::fabs ((double) a[i] - (double) b[i]));
    return largest;
}

// |H| in dB of a FIR set at freq Hz.
double FirGainDb (const CrackFilterSet& set, double freq)
{
    const double w = 2.0 * tone::kPi * freq / (double) set.rate;
    double re = 0.0;
    double im = 0.0;
    for (int m = 0; m < set.taps; ++m)
    {
        re += set.coefs[m] * std::cos (w * m);
        im -= set.coefs[m] * std::sin (w * m);
    }
    return tone::Db (std::sqrt (re * re + im * im));
}

// First frequency (1 Hz steps) at which the set's gain falls to db.
double FirCrossing (const CrackFilterSet& set, double db)
{
    for (double f = 1.0; f < set.rate / 2.0; f += 1.0)
        if (FirGainDb (set, f) < db)
            return f;
    return set.rate / 2.0;
}

// A steady 2205 Hz background (period 20 samples at 44100 Hz, zero at every
// tenth sample) that keeps the slow envelope up without being a crack.
Channel Background (double fs, size_t length)
{
    return Sine (2205.0, 0.01, fs, length);
}
} // namespace

TEST (CrackFilterTable, SetsHaveTheirLengthsSymmetryAndResponse)
{
    const float rates[kCrackFilterSets] = { 8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
    const int taps[kCrackFilterSets] = { 6, 14, 20, 30, 40, 44, 80, 86, 156, 170 };
    for (int k = 0; k < kCrackFilterSets; ++k)
    {
        const CrackFilterSet& set = kCrackFilterTable[k];
        SCOPED_TRACE (set.rate);
        EXPECT_EQ (set.rate, rates[k]);
        ASSERT_EQ (set.taps, taps[k]);
        double dc = 0.0;
        for (int m = 0; m < set.taps; ++m)
        {
            EXPECT_EQ (set.coefs[m], set.coefs[set.taps - 1 - m]);
            dc += set.coefs[m];
        }
        EXPECT_GE (dc, 0.945);
        EXPECT_LE (dc, 0.99);
        EXPECT_NEAR (FirCrossing (set, -3.0), 700.0, 80.0);
        const double sixDb = FirCrossing (set, -6.0);
        EXPECT_GE (sixDb, 950.0);
        EXPECT_LE (sixDb, 1080.0);
        double stop = -1000.0;
        for (double f = 2500.0; f < set.rate / 2.0; f += 25.0)
            stop = std::max (stop, FirGainDb (set, f));
        EXPECT_LT (stop, -18.0);
    }
}

TEST (CrackFilterTable, EightKilohertzSetIsTheFixedOne)
{
    const float expected[6] = { 0.0653568f, 0.163413f, 0.245042f, 0.245042f, 0.163413f, 0.0653568f };
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ (kCrackFilterTable[0].coefs[m], expected[m]);
}

TEST (CrackFilterTable, RateChoiceTakesTheNearestRateAndTheLowerOnATie)
{
    const struct
    {
        float rate;
        float setRate;
    } cases[] = {
        { 1000.0f, 8000.0f },    { 8000.0f, 8000.0f },    { 11025.0f, 8000.0f },   { 12000.0f, 8000.0f },
        { 12001.0f, 16000.0f },  { 19025.0f, 16000.0f },  { 19026.0f, 22050.0f },  { 44100.0f, 44100.0f },
        { 46050.0f, 44100.0f },  { 46051.0f, 48000.0f },  { 50000.0f, 48000.0f },  { 184200.0f, 176400.0f },
        { 184201.0f, 192000.0f }, { 192000.0f, 192000.0f }, { 384000.0f, 192000.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kCrackFilterTable[CrackFilterIndex (c.rate)].rate, c.setRate) << c.rate;
}

// Per rate: the lengths of one channel, and a steady tone that comes out
// exactly as the input delayed by the latency, with no crack reported.
TEST (CrackRemover, OutputIsTheInputDelayedByTheLatency)
{
    const struct
    {
        double fs;
        int latency;
        int ring;
        int fade;
        int detection;
        int taps;
        int firDelay;
        int hold;
    } cases[] = {
        { 8000, 24, 32, 2, 20, 6, 21, 200 },
        { 11025, 34, 64, 3, 28, 6, 31, 276 },
        { 44100, 132, 256, 11, 110, 40, 112, 1103 },
        { 48000, 144, 256, 12, 120, 44, 122, 1200 },
        { 96000, 288, 512, 24, 240, 86, 245, 2400 },
        { 192000, 576, 1024, 48, 480, 170, 491, 4800 },
        // 2F + D is a power of two here: the ring must still hold one more.
        { 21400, 64, 128, 5, 54, 20, 54, 535 },
        // The fade would round to 0 samples below 2 kHz; it stays 1.
        { 1800, 7, 8, 1, 5, 6, 4, 45 },
        // Half the FIR is longer than 2F + D: the output delay is H.
        { 100, 3, 4, 1, 1, 6, 0, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        Remover rem (c.fs, 1);
        const CrackRemover* r = rem.Channel0();
        EXPECT_EQ (rem.Latency(), c.latency);
        EXPECT_EQ (r->outputDelay, c.latency);
        EXPECT_EQ (r->ringSize, c.ring);
        EXPECT_EQ (r->fadeLength, c.fade);
        EXPECT_EQ (r->detectionOffset, c.detection);
        EXPECT_EQ (r->firTaps, c.taps);
        EXPECT_EQ (r->firDelay, c.firDelay);
        EXPECT_EQ (r->onsetHoldLength, c.hold);

        const Channel x = Sine (c.fs / 8.0, 0.5, c.fs, 4096);
        const Channel y = rem.RunMono (x);
        EXPECT_EQ (y, Delayed (x, c.latency));
        EXPECT_EQ (CountKind (rem.Events(), REST_EVENT_CRACK), 0);
    }
}

TEST (CrackRemover, SilenceStaysSilentWithoutEvents)
{
    Remover rem (48000.0, 2);
    const Signal y = rem.Run ({ Channel (20000, 0.0f), Channel (20000, 0.0f) }, { 300 });
    for (const Channel& ch : y)
        EXPECT_EQ (*std::max_element (ch.begin(), ch.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); }),
                   0.0f);
    EXPECT_TRUE (rem.Events (0).empty());
    EXPECT_TRUE (rem.Events (1).empty());
}

TEST (CrackRemover, LowToneAlreadyRunningPassesUnchanged)
{
    const double fs = 44100.0;
    Remover rem (fs, 1);
    const Channel x = Sine (110.0, 0.5, fs, 88200);
    const Channel y = rem.RunMono (x, 256);
    const Channel d = Delayed (x, rem.Latency());
    // Whatever the envelopes did while settling, a running tone is left alone.
    for (const MeterEvent& e : rem.Events())
        EXPECT_LT (e.seconds, 0.25f);
    EXPECT_LT (MaxDeviation (y, d, 22050, y.size()), 1e-5);
}

TEST (CrackRemover, LongSilenceMakesTheStartOfSoundACrack)
{
    const double fs = 44100.0;
    Remover rem (fs, 1);
    Channel x (44100, 0.0f);
    const Channel tone = Sine (440.0, 0.3, fs, 22050);
    std::copy (tone.begin(), tone.end(), x.begin() + 22050);
    rem.RunMono (x);
    const std::vector<MeterEvent> events = rem.Events();
    ASSERT_GE (CountKind (events, REST_EVENT_CRACK), 1);
    EXPECT_NEAR (events.back().seconds, 0.5f, 0.02f);
}

// An isolated crack on a DC level: the mix between the delayed input D and
// the low-passed copy L is (D - y) / (D - L), wherever the two differ enough
// to tell. It is 0 until the crack reaches the detection offset, rises over
// F samples (0.25 ms), stays at 1 while the crack passes the output and falls
// back over F samples.
TEST (CrackRemover, IsolatedImpulseIsReplacedWithQuarterMillisecondFades)
{
    const double fs = 44100.0;
    Remover rem (fs, 1);
    const size_t at = 4410;
    Channel x (8820, 0.5f);
    AddImpulse (x, at, 0.5f);
    Channel monitor;
    const Channel y = rem.RunMono (x, 256, &monitor);

    const std::vector<MeterEvent> events = rem.Events();
    EXPECT_EQ (CountKind (events, REST_EVENT_CRACK), 1);

    const int latency = rem.Latency();
    const int fade = rem.Channel0()->fadeLength;
    const size_t detect = at + (size_t) rem.Channel0()->detectionOffset;
    ASSERT_EQ (fade, 11);
    const Channel d = Delayed (x, latency);
    const Channel low = LowPassedCopy (x, fs, latency);

    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (monitor[i] + y[i], d[i], 1e-6) << i;
    EXPECT_EQ (MaxDeviation (y, d, 0, detect), 0.0);

    auto mixAt = [&] (size_t i, double* mix) {
        const double span = (double) d[i] - (double) low[i];
        if (std::fabs (span) < 2e-3)
            return false;
        *mix = ((double) d[i] - (double) y[i]) / span;
        return true;
    };
    double mix = 0.0;
    int checked = 0;
    for (int k = 0; k < fade; ++k)
    {
        if (mixAt (detect + (size_t) k, &mix))
        {
            EXPECT_NEAR (mix, (k + 1.0) / fade, 1e-3) << k;
            ++checked;
        }
    }
    EXPECT_GE (checked, fade - 3);

    // The first sample of the fade-out that can be measured tells where the
    // fade-out began.
    size_t first = detect + (size_t) fade;
    while (first < y.size() && (!mixAt (first, &mix) || mix > 0.999))
        ++first;
    ASSERT_LT (first, y.size());
    const size_t fadeOut = first - (size_t) std::lround ((1.0 - mix) * fade - 1.0);
    // The replacement holds until the crack has passed the output.
    EXPECT_GT (fadeOut, at + (size_t) latency + 2);
    EXPECT_LT (fadeOut, at + (size_t) latency + 200);
    checked = 0;
    for (int j = 0; j < fade; ++j)
    {
        if (mixAt (fadeOut + (size_t) j, &mix))
        {
            EXPECT_NEAR (mix, 1.0 - (j + 1.0) / fade, 1e-3) << j;
            ++checked;
        }
    }
    EXPECT_GE (checked, fade - 3);
    EXPECT_LT (MaxDeviation (y, d, fadeOut + (size_t) fade, y.size()), 1e-6);

    // The crack itself is gone from the output: what is left is the
    // low-passed copy's share of it.
    EXPECT_NEAR (y[at + (size_t) latency], low[at + (size_t) latency], 1e-6);
    EXPECT_LT (MaxDeviation (y, Channel (y.size(), 0.485f), at + (size_t) latency - 30, at + (size_t) latency + 30), 0.05);
}

TEST (CrackRemover, CrackEventValueIsTheFastEnergyInDecibels)
{
    const double fs = 44100.0;
    float value[2] = { 0.0f, 0.0f };
    const float amps[2] = { 0.1f, 0.4f };
    for (int k = 0; k < 2; ++k)
    {
        Remover rem (fs, 1);
        Channel x (8820, 0.0f);
        AddImpulse (x, 4410, amps[k]);
        rem.RunMono (x);
        const std::vector<MeterEvent> events = rem.Events();
        ASSERT_EQ (CountKind (events, REST_EVENT_CRACK), 1);
        value[k] = events.back().value;
        EXPECT_EQ (events.back().kind, REST_EVENT_CRACK);
    }
    // Four times the amplitude is sixteen times the energy: 20 log10 (16).
    EXPECT_NEAR (value[1] - value[0], 24.08, 0.01);
}

// An impulse strong enough to fire the onset detector starts an onset hold
// before it reaches the detection offset: with onset bypass on it is
// reported (onset, then crack) and left in the output.
TEST (CrackRemover, OnsetBypassKeepsAnImpulseThatFiresTheOnsetDetector)
{
    const double fs = 44100.0;
    for (bool bypass : { true, false })
    {
        SCOPED_TRACE (bypass);
        Remover rem (fs, 1, bypass);
        Channel x (8820, 0.0f);
        AddImpulse (x, 4410, 1.0f);
        const Channel y = rem.RunMono (x);
        EXPECT_EQ (Kinds (rem.Events()), (std::vector<int> { REST_EVENT_ONSET, REST_EVENT_CRACK }));
        const double deviation = MaxDeviation (y, Delayed (x, rem.Latency()), 0, y.size());
        if (bypass)
        {
            EXPECT_EQ (deviation, 0.0);
        }
        else
        {
            EXPECT_GT (deviation, 0.9);
        }
    }
}

// A note starts, a crack follows 10 ms later and another 60 ms later: with
// onset bypass on, the first lies inside the 25 ms onset hold and is only
// reported; the second is replaced. With it off both are replaced.
TEST (CrackRemover, CrackWithinTwentyFiveMillisecondsOfAnOnsetIsReportedButKept)
{
    const double fs = 44100.0;
    const size_t noteAt = 22050;
    const size_t early = noteAt + 441;
    const size_t late = noteAt + 2646;
    Channel x = Background (fs, 44100);
    const Channel note = Sine (100.0, 0.5, fs, 44100 - noteAt);
    const size_t ramp = 88;
    for (size_t i = 0; i < note.size(); ++i)
    {
        const double w = i < ramp ? 0.5 * (1.0 - std::cos (tone::kPi * (double) i / (double) ramp)) : 1.0;
        x[noteAt + i] += (float) (w * note[i]);
    }
    AddImpulse (x, early, 0.2f);
    AddImpulse (x, late, 0.2f);

    for (bool bypass : { true, false })
    {
        SCOPED_TRACE (bypass);
        Remover rem (fs, 1, bypass);
        const Channel y = rem.RunMono (x);
        const std::vector<MeterEvent> events = rem.Events();
        EXPECT_EQ (Kinds (events), (std::vector<int> { REST_EVENT_ONSET, REST_EVENT_CRACK, REST_EVENT_CRACK }));
        if (events.size() == 3)
        {
            EXPECT_NEAR (events[0].seconds, noteAt / fs, 0.01);
            EXPECT_NEAR (events[1].seconds, early / fs, 0.01);
            EXPECT_NEAR (events[2].seconds, late / fs, 0.01);
        }

        const int latency = rem.Latency();
        const Channel d = Delayed (x, latency);
        const double earlyDeviation = MaxDeviation (y, d, early + (size_t) latency - 60, early + (size_t) latency + 300);
        const double lateDeviation = MaxDeviation (y, d, late + (size_t) latency - 60, late + (size_t) latency + 300);
        if (bypass)
        {
            EXPECT_EQ (earlyDeviation, 0.0);
        }
        else
        {
            EXPECT_GT (earlyDeviation, 0.1);
        }
        EXPECT_GT (lateDeviation, 0.1);
    }
}

// The threshold compares energies with 10^(T/20): 6 dB more threshold needs
// about 3 dB more crack amplitude (a little more as the crack's own share of
// the slow envelope grows with the threshold).
TEST (CrackRemover, ThresholdComparesEnergies)
{
    const double fs = 44100.0;
    const size_t at = 8000;   // a zero crossing of the background
    const Channel background = Background (fs, 12000);

    auto detected = [&] (float thresholdDb, float amp) {
        Remover rem (fs, 1, false, thresholdDb);
        Channel x = background;
        AddImpulse (x, at, amp);
        rem.RunMono (x, 512);
        return CountKind (rem.Events(), REST_EVENT_CRACK) > 0;
    };
    auto smallestDetected = [&] (float thresholdDb) {
        double lo = 1e-5;
        double hi = 1.0;
        EXPECT_FALSE (detected (thresholdDb, (float) lo));
        EXPECT_TRUE (detected (thresholdDb, (float) hi));
        for (int k = 0; k < 24; ++k)
        {
            const double mid = std::sqrt (lo * hi);
            (detected (thresholdDb, (float) mid) ? hi : lo) = mid;
        }
        return hi;
    };

    const float thresholds[] = { 18.0f, 24.0f, 30.0f };
    double previous = 0.0;
    for (float t : thresholds)
    {
        const double smallest = smallestDetected (t);
        if (previous > 0.0)
        {
            EXPECT_NEAR (tone::Db (smallest / previous), 3.2, 0.4) << t;
        }
        previous = smallest;
    }
}

TEST (CrackRemover, StereoChannelsWorkApartAndReportOnTheirOwnQueues)
{
    const double fs = 48000.0;
    Remover rem (fs, 2);
    const Channel left = Background (fs, 19200);
    Channel right = Sine (330.0, 0.2, fs, 19200);
    Signal x = { left, right };
    AddImpulse (x[0], 9600, 0.3f);
    const Signal y = rem.Run (x, { 256 });
    const int latency = rem.Latency();

    EXPECT_EQ (CountKind (rem.Events (0), REST_EVENT_CRACK), 1);
    EXPECT_EQ (CountKind (rem.Events (1), REST_EVENT_CRACK), 0);
    EXPECT_GT (MaxDeviation (y[0], Delayed (x[0], latency), 0, 19200), 0.2);
    EXPECT_EQ (y[1], Delayed (x[1], latency));
}

// Once the slow envelope has settled, any host block split and in-place
// processing give the same output and the same events.
TEST (CrackRemover, BlockSplitAndInPlaceGiveIdenticalResults)
{
    const double fs = 44100.0;
    Signal x = { Background (fs, 30000), Sine (150.0, 0.3, fs, 30000) };
    const Channel noise = tone::Noise (30000, 0.002, 7);
    for (size_t i = 0; i < 30000; ++i)
        x[1][i] += noise[i];
    for (size_t at : { 3000u, 9001u, 15555u, 22222u })
    {
        AddImpulse (x[0], at, 0.25f);
        AddImpulse (x[1], at + 77, -0.3f);
    }

    Remover reference (fs, 2, true);
    Signal refMonitor;
    const Signal expected = reference.Run (x, { 512 }, &refMonitor);
    const std::vector<MeterEvent> expectedEvents[2] = { reference.Events (0), reference.Events (1) };
    ASSERT_GE (CountKind (expectedEvents[0], REST_EVENT_CRACK), 4);

    std::mt19937 gen (11);
    std::uniform_int_distribution<size_t> size (1, 1500);
    std::vector<size_t> randomBlocks = { 512 };
    for (int k = 0; k < 200; ++k)
        randomBlocks.push_back (size (gen));
    const std::vector<std::vector<size_t>> splits = { { 1 }, { 64 }, { 2048 }, randomBlocks };
    for (const std::vector<size_t>& blocks : splits)
    {
        Remover rem (fs, 2, true);
        Signal monitor;
        EXPECT_EQ (rem.Run (x, blocks, &monitor), expected);
        EXPECT_EQ (monitor, refMonitor);
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<MeterEvent> events = rem.Events (c);
            ASSERT_EQ (events.size(), expectedEvents[c].size());
            for (size_t k = 0; k < events.size(); ++k)
            {
                EXPECT_EQ (events[k].kind, expectedEvents[c][k].kind);
                EXPECT_EQ (events[k].value, expectedEvents[c][k].value);
            }
        }
    }

    Remover inPlace (fs, 2, true);
    Signal buffers = x;
    float* channels[2] = { buffers[0].data(), buffers[1].data() };
    for (size_t pos = 0; pos < 30000; pos += 256)
    {
        const size_t n = std::min<size_t> (256, 30000 - pos);
        const float* in[2] = { channels[0] + pos, channels[1] + pos };
        float* out[2] = { channels[0] + pos, channels[1] + pos };
        CrackRemoverProcess (inPlace.set.get(), in, out, nullptr, (int64_t) n);
    }
    EXPECT_EQ (buffers, expected);
}

TEST (CrackRemover, ResetClearsTheDelayLineAndRestartsWarmUp)
{
    const double fs = 44100.0;
    Remover rem (fs, 1);
    rem.RunMono (Sine (440.0, 0.5, fs, 10000));
    CrackRemoverReset (rem.set.get());
    rem.Events();

    // After the reset nothing of the old signal comes out, and a sound that
    // starts at once is not a crack: the slow envelope follows at the fast
    // rate again while it warms up.
    const Channel x = Sine (1000.0, 0.5, fs, 8000);
    const Channel y = rem.RunMono (x);
    EXPECT_EQ (y, Delayed (x, rem.Latency()));
    EXPECT_EQ (CountKind (rem.Events(), REST_EVENT_CRACK), 0);
}

TEST (CrackRemover, ResetDuringAReplacementReturnsToTheDryPath)
{
    const double fs = 44100.0;
    Remover rem (fs, 1);
    Channel x (6000, 0.0f);
    AddImpulse (x, 4410, 0.5f);
    // Stop while the crack is being replaced.
    rem.RunMono (Channel (x.begin(), x.begin() + 4410 + 125), 4535);
    ASSERT_GT (rem.Channel0()->mix, 0.99f);
    CrackRemoverReset (rem.set.get());

    const Channel tone = Sine (3000.0, 0.5, fs, 8000);
    const Channel y = rem.RunMono (tone);
    EXPECT_EQ (y, Delayed (tone, rem.Latency()));
}

TEST (CrackRemover, NonFiniteInputDoesNotStopDetection)
{
    const double fs = 44100.0;
    Remover rem (fs, 1);
    Channel x = Background (fs, 44100);
    for (size_t i = 5000; i < 5010; ++i)
        x[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    AddImpulse (x, 30000, 0.3f);
    const Channel y = rem.RunMono (x);
    rem.Events();

    const int latency = rem.Latency();
    for (size_t i = 5010 + (size_t) latency + 64; i < y.size(); ++i)
        ASSERT_TRUE (std::isfinite (y[i])) << i;
    EXPECT_GT (MaxDeviation (y, Delayed (x, latency), 30000 + (size_t) latency - 20, 30000 + (size_t) latency + 20), 0.2);

    // A later crack is still found and reported.
    Remover again (fs, 1);
    Channel z = x;
    AddImpulse (z, 40000, 0.3f);
    again.RunMono (z);
    const std::vector<MeterEvent> events = again.Events();
    ASSERT_FALSE (events.empty());
    EXPECT_NEAR (events.back().seconds, 40000.0 / fs, 0.01);
}

TEST (CrackRemover, LowRateImpulseGivesFiniteOutput)
{
    Remover rem (1800.0, 1);
    Channel x (4000, 0.0f);
    AddImpulse (x, 2000, 1.0f);
    const Channel y = rem.RunMono (x, 100);
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (CountKind (rem.Events(), REST_EVENT_CRACK), 1);
}

TEST (CrackRemover, CreateSetLimitsChannelsAndRefusesABadRate)
{
    SetPtr many (CrackRemoverCreateSet (44100.0f, 12));
    ASSERT_NE (many, nullptr);
    EXPECT_EQ (many->channels, kCrackRemoverMaxChannels);

    SetPtr none (CrackRemoverCreateSet (44100.0f, 0));
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (CrackRemoverLatency (none.get()), 0);
    CrackRemoverProcess (none.get(), nullptr, nullptr, nullptr, 256);

    EXPECT_EQ (CrackRemoverCreateSet (0.0f, 2), nullptr);
    EXPECT_EQ (CrackRemoverCreateSet (-48000.0f, 2), nullptr);
    CrackRemoverDeleteSet (nullptr);
}

TEST (CrackRemover, NoQueueStillRemovesCracks)
{
    const double fs = 44100.0;
    SetPtr set (CrackRemoverCreateSet ((float) fs, 1));
    Channel x (8820, 0.0f);
    AddImpulse (x, 4410, 0.5f);
    Channel y (x.size());
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    CrackRemoverProcess (set.get(), in, out, nullptr, (int64_t) x.size());
    EXPECT_GT (MaxDeviation (y, Delayed (x, CrackRemoverLatency (set.get())), 0, y.size()), 0.4);
}

TEST (CrackRemover, ProcessingAllocatesNothing)
{
    const double fs = 48000.0;
    Remover rem (fs, 2, true);
    Signal x = { Background (fs, 48000), Sine (200.0, 0.4, fs, 48000) };
    AddImpulse (x[0], 20000, 0.5f);
    AddImpulse (x[1], 30000, 0.5f);
    Signal monitor (2, Channel (48000));
    Signal y (2, Channel (48000));

    tone::AllocationWatch watch;
    for (size_t pos = 0; pos < 48000; pos += 1000)
    {
        const float* in[2] = { x[0].data() + pos, x[1].data() + pos };
        float* out[2] = { y[0].data() + pos, y[1].data() + pos };
        float* mon[2] = { monitor[0].data() + pos, monitor[1].data() + pos };
        CrackRemoverProcess (rem.set.get(), in, out, mon, 1000);
        MeterQueueSetAdvanceClock (rem.queues.get(), 1000);
    }
    CrackRemoverSetThreshold (rem.set.get(), 30.0f);
    CrackRemoverSetOnsetThreshold (rem.set.get(), 20.0f);
    CrackRemoverSetOnsetBypass (rem.set.get(), false);
    CrackRemoverReset (rem.set.get());
    EXPECT_EQ (watch.Count(), 0);
}
