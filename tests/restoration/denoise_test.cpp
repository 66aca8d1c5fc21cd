/*
 * Exercises the noise reducer end to end by feeding it synthetic tones, noise and impulses and
 * comparing what comes out with values computed from the input. Input samples pass through the
 * module in blocks, and the helpers then line the output up with the input by adding the latency
 * before taking levels, band powers or peaks. Most cases set floors by hand to the theoretical
 * level of the noise they play, while the learning cases set the learn time, switch learn mode on
 * and process until the callback fires. Learning finishes inside DenoiseProcess, so a run needs
 * further samples to end. The last cases cover failed initialisation, ownership of the record and
 * allocations that run out.
 */
#include "restoration/Denoise.h"

#include "dsp/AllocHooks.h"
#include "dsp/BiquadDesign.h"
#include "dsp/HannWindow.h"
#include "dsp/RealFft.h"
#include "dsp/VmLog.h"
#include "restoration/tone_measure.h"

#include "../dsp/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
typedef std::vector<float> Channel;
// One inner vector per channel, all of the same length; Process takes the length from channel 0
// and indexes the others by it.
typedef std::vector<Channel> Signal;

constexpr double kFs = 48000.0;
constexpr int kFrame = 512;                   // frame size at 48000 Hz
constexpr int kHop = kFrame / 4;
// 512 + 128 = 640 samples. A value of the output at index i + kLatency answers to the input at
// index i, and the comparisons below rely on that shift.
constexpr int kLatency = kFrame + kHop;

// Lets unique_ptr release the module through its own delete call. unique_ptr skips the deleter for
// a null pointer, so a failed create needs no special case here.
struct DenoiseDeleter
{
    void operator() (Denoise* d) const { DenoiseDelete (d); }
};
using DenoisePtr = std::unique_ptr<Denoise, DenoiseDeleter>;

// The narrowing to float happens here, so callers can keep rates in double for their own
// arithmetic. EXPECT is used because gtest's ASSERT macros return without a value and so do not
// compile in a function that returns one.
DenoisePtr Make (double fs, int channels)
{
    DenoisePtr d (DenoiseCreate ((float) fs, channels));
    EXPECT_NE (d, nullptr);
    return d;
}

// Both signals have the shape of the input and are not shifted: the first kLatency samples belong
// to the time before the input arrived.
struct Result
{
    Signal out;
    Signal mon;
};

// x through the module in host blocks of at most block samples.
Result Process (Denoise* d, const Signal& x, int64_t block)
{
    // Needs one or two channels, since the pointer arrays below have two entries, and a block
    // above zero, or the loop would never advance. The module is not reset, so a second call on
    // the same module continues the stream of the first.
    const int channels = (int) x.size();
    const int64_t length = (int64_t) x[0].size();
    Result r { Signal (x.size(), Channel ((size_t) length)), Signal (x.size(), Channel ((size_t) length)) };
    for (int64_t pos = 0; pos < length; pos += block)
    {
        // The last block is whatever remains: 4000 samples in blocks of 77 make 51 full blocks and
        // one of 73.
        const int64_t n = std::min (block, length - pos);
        // Entries start as null, so a mono run hands over a null second pointer.
        const float* in[2] = {};
        float* out[2] = {};
        float* mon[2] = {};
        for (int c = 0; c < channels; ++c)
        {
            in[c] = x[(size_t) c].data() + pos;
            out[c] = r.out[(size_t) c].data() + pos;
            mon[c] = r.mon[(size_t) c].data() + pos;
        }
        DenoiseProcess (d, in, out, mon, n);
    }
    return r;
}

// The monitor is still requested from the module but dropped here; tests that need it call Process
// directly.
Channel RunMono (Denoise* d, const Channel& x, int64_t block = 512)
{
    return Process (d, Signal { x }, block).out[0];
}

void SetAllFloors (Denoise* d, int ch, float db)
{
    for (int b = 0; b < kDenoiseBandCount; ++b)
        DenoiseSetFloor (d, ch, b, db);
}

// Display-scale level of white noise of the variance in frames of N
// samples: the mean of (4/N)^2 |X|^2, variance (4/N)^2 times the window's
// sum of squares.
double WhiteFloorDb (double variance, int frameSize)
{
    // The window's own values are summed instead of using a closed form, so the result follows the
    // window's exact shape. For N = 512 a Hann window's squares sum to about 192, which makes the
    // factor 16 / 512^2 * 192 = 0.0117, or -19.3 dB. Noise with a variance of 3.33e-5 (-44.8 dB)
    // therefore reads about -64.1 dB.
    float* w = HannWindow (frameSize);
    double squares = 0.0;
    for (int i = 0; i < frameSize; ++i)
        squares += (double) w[i] * w[i];
    DspFree (w);
    const double s = 4.0 / frameSize;
    return 10.0 * std::log10 (variance * s * s * squares);
}

// Variance of values spread evenly over -amp .. amp. An amplitude of 0.01 gives 0.0001 / 3 =
// 3.33e-5.
double UniformVariance (double amp)
{
    return amp * amp / 3.0;
}

// The length comes from a, so b must be at least as long.
Channel Sum (const Channel& a, const Channel& b)
{
    Channel s (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        s[i] = a[i] + b[i];
    return s;
}

double Rms (const Channel& x, int64_t from, int64_t count)
{
    // Accumulates in double so that long stretches of quiet samples do not lose precision. The
    // count must be above zero and the stretch must lie inside x, as neither is checked.
    double sum = 0.0;
    for (int64_t i = from; i < from + count; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / (double) count);
}

// The module's DC blocker applied on its own, for comparisons.
Channel HighPassed (const Channel& x, double fs)
{
    // The state starts at zero, as in a new module, and the whole signal runs in one pass, so the
    // result can be compared sample by sample with the module's output once that is shifted by the
    // latency.
    const FirstOrderCoefs c = FirstOrderHighpassDesign ((float) fs, 10.0f, 1.0f);
    Channel y (x.size());
    double state = 0.0;
    FirstOrderRun (x.data(), y.data(), (int) x.size(), c, &state);
    return y;
}

// Power between f1 and f2 Hz of x[from .. from + count), dB: Hann-windowed
// frames of 4096 with half overlap, bin powers averaged over frames and
// summed over the band.
double BandPowerDb (const Channel& x, int64_t from, int64_t count, double fs, double f1, double f2)
{
    const int size = 4096;
    RealFft* fft = RealFftCreate (0, size);
    float* w = HannWindow (size);
    // The transform works in place: the first 4096 floats are the windowed input, and afterwards
    // the buffer holds pairs of real and imaginary parts. Each frame overwrites the input part
    // before the next transform.
    std::vector<float> buf (2 * size);
    double total = 0.0;
    int frames = 0;
    for (int64_t start = from; start + size <= from + count; start += size / 2)
    {
        for (int i = 0; i < size; ++i)
            buf[(size_t) i] = x[(size_t) (start + i)] * w[i];
        RealFftForward (fft, buf.data());
        // Bins run from the first at or above f1 to the last at or below f2. At 48 kHz a bin is
        // 11.72 Hz wide, so 1000 .. 3000 Hz covers bins 86 .. 256. The cap at half the size keeps
        // the index inside the spectrum.
        for (int k = (int) std::ceil (f1 * size / fs); k <= (int) (f2 * size / fs) && k <= size / 2; ++k)
            total += (double) buf[2 * k] * buf[2 * k] + (double) buf[2 * k + 1] * buf[2 * k + 1];
        ++frames;
    }
    DspFree (w);
    RealFftDelete (fft);
    // With count below 4096 no frame fits; the divisor is then held at 1 and the sum at 1e-300,
    // giving -3000 dB instead of a division by zero or the logarithm of zero. The scale is not
    // calibrated, so the value is meaningful as a difference between two calls.
    return 10.0 * std::log10 (std::max (total / std::max (frames, 1), 1e-300));
}

// Reduction (dB, negative) of the band from input to the delayed output.
double BandGainDb (const Channel& x, const Channel& y, int64_t from, int64_t count, double f1, double f2,
                   double fs = kFs, int latency = kLatency)
{
    // Both calls use the same frame size and the same count, so the uncalibrated scale of
    // BandPowerDb cancels. y must reach from + latency + count samples.
    return BandPowerDb (y, from + latency, count, fs, f1, f2) - BandPowerDb (x, from, count, fs, f1, f2);
}

// Gaussian noise whose power density falls 3 dB per octave above 20 Hz
// (flat below), made as a random spectrum of 2^18 bins turned into time;
// scaled to the RMS.
Channel PinkNoise (double fs, double rms, unsigned seed)
{
    const int size = 1 << 18;
    RealFft* fft = RealFftCreate (0, size);
    // Bin 0 and the last bin stay zero, so the noise carries no constant offset.
    std::vector<float> buf (2 * (size_t) size, 0.0f);
    std::mt19937 gen (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    for (int k = 1; k < size / 2; ++k)
    {
        // Power proportional to 1 / f means amplitude proportional to 1 / sqrt(f): doubling f
        // halves the power, which is 3 dB. Holding f at 20 Hz or more stops the lowest bins from
        // dominating the signal.
        const double f = std::max (20.0, k * fs / size);
        const float a = (float) (1.0 / std::sqrt (f));
        buf[2 * (size_t) k] = a * gauss (gen);
        buf[2 * (size_t) k + 1] = a * gauss (gen);
    }
    RealFftInverse (fft, buf.data());
    RealFftDelete (fft);
    Channel x (buf.begin(), buf.begin() + size);
    // Rescaling to the measured RMS makes the inverse transform's own scale irrelevant. The result
    // lasts 262144 samples, about 5.46 s at 48 kHz.
    const double scale = rms / Rms (x, 0, size);
    for (float& v : x)
        v = (float) (v * scale);
    return x;
}

// Counts completions and copies the floors the way the container does.
struct LearnRecorder
{
    static void Done (void* user)
    {
        // Floors are read back from inside the callback, which proves that the new values are
        // already in place when it fires. For a mono module the second channel reads as
        // kDenoiseFloorNone.
        LearnRecorder* self = static_cast<LearnRecorder*> (user);
        ++self->calls;
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < kDenoiseBandCount; ++b)
                self->floors[ch][b] = DenoiseGetFloor (self->module, ch, b);
    }

    explicit LearnRecorder (Denoise* d) : module (d) { DenoiseSetLearnCallback (d, &LearnRecorder::Done, this); }

    Denoise* module;
    int calls = 0;
    float floors[2][kDenoiseBandCount] = {};
};

// Counts lines, not occurrences: a line that holds the text twice still adds one.
int CountLines (const LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const std::string& line : log.Texts())
        n += line.find (text) != std::string::npos ? 1 : 0;
    return n;
}

// Prefilled with -1, which no power can be. A bin the module failed to write goes through PowerDb
// as -3000 dB and so fails a comparison with any real level.
std::vector<float> Row (int bins)
{
    return std::vector<float> ((size_t) bins, -1.0f);
}

size_t PeakIndex (const Channel& y)
{
    // The strict comparison keeps the first of several equal peaks. An empty signal would give 0,
    // which is not a valid index into it.
    size_t peak = 0;
    for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs (y[i]) > std::fabs (y[peak]))
            peak = i;
    return peak;
}

double PowerDb (float p)
{
    // The lower bound keeps a zero or negative power finite, at -3000 dB, so a failing comparison
    // prints a readable number.
    return 10.0 * std::log10 (std::max ((double) p, 1e-300));
}
} // namespace

// ---------------------------------------------------------------- latency

struct LatencyCase
{
    // The expected latency is in samples and is 5/4 of the frame: 160 stands for a frame of 128
    // plus a hop of 32, and 2560 for 2048 plus 512.
    double fs;
    int latency;
};

TEST (DenoiseLatency, ImpulseComesOutOneFramePlusOneHopLater)
{
    const LatencyCase cases[] = { { 8000, 160 },   { 11025, 160 },  { 16000, 320 },   { 22050, 320 },
                                  { 32000, 640 },  { 44100, 640 },  { 48000, 640 },   { 88200, 1280 },
                                  { 96000, 1280 }, { 176400, 2560 }, { 192000, 2560 } };
    for (const LatencyCase& c : cases)
    {
        DenoisePtr d = Make (c.fs, 1);
        EXPECT_EQ (DenoiseGetLatency (d.get()), c.latency) << c.fs;
        // The added 17 puts the impulse off the hop grid: at 48 kHz it lands on 1937, which is 15
        // hops and 17 samples. A delay that depended on the position within a hop would show up
        // here, as would one that depended on the blocks of 300.
        const int at = 3 * c.latency + 17;
        Channel x ((size_t) (6 * c.latency), 0.0f);
        x[(size_t) at] = 0.5f;
        const Channel y = RunMono (d.get(), x, 300);
        const size_t peak = PeakIndex (y);
        EXPECT_EQ ((int) peak - at, c.latency) << c.fs;
        // Floors of -160 dB, as initialised, let every bin pass.
        EXPECT_NEAR (y[peak], 0.5f, 0.005f) << c.fs;
    }
}

TEST (DenoiseLatency, ResetRestartsTheOutputFromSilenceWithTheSameDelay)
{
    DenoisePtr d = Make (kFs, 1);
    SetAllFloors (d.get(), 0, -90.0f);
    // Gains carry over a reset; with no attack time they rise at once for
    // the impulse.
    DenoiseSetAttack (d.get(), 0.0f);
    // Fills the delay lines and overlap buffers with noise, so that anything the reset leaves
    // behind would appear in the silent stretch checked below.
    RunMono (d.get(), tone::Noise (20000, 0.05, 1));
    DenoiseReset (d.get());

    const int at = 1000;
    Channel x (4000, 0.0f);
    x[at] = 0.5f;
    const Channel y = RunMono (d.get(), x, 77);
    // The first hop must be exact zeros, while the silence after it may carry transform rounding.
    // The impulse at 1000 is then due at 1640, the same delay as in a new module.
    for (int i = 0; i < kHop; ++i)
        ASSERT_EQ (y[(size_t) i], 0.0f) << i;
    for (int i = kHop; i < at + kLatency; ++i)
        ASSERT_LT (std::fabs (y[(size_t) i]), 1e-5f) << i;
    const size_t peak = PeakIndex (y);
    EXPECT_EQ ((int) peak, at + kLatency);
    EXPECT_NEAR (y[peak], 0.5f, 0.02f);
}

// ---------------------------------------------------------------- learning

TEST (DenoiseLearning, PassesTheBlockedInputThroughWhileLearning)
{
    DenoisePtr d = Make (kFs, 1);
    // The manual mode set here has no time limit, so learning stays on for the whole second and
    // the output is the unreduced path throughout.
    DenoiseSetLearnTime (d.get(), true, 0.0f);
    DenoiseSetLearnMode (d.get(), true);
    const Channel x = Sum (tone::Noise (48000, 0.2, 2), tone::Tones ({ { 440.0, 0.3 } }, kFs, 48000));
    const Result r = Process (d.get(), Signal { x }, 480);
    const Channel reference = HighPassed (x, kFs);

    // Half the sum of four overlapping windows: 1.0015 .. 1.0022 at N = 512.
    for (size_t i = 0; i + kLatency < x.size(); ++i)
    {
        // Near zero crossings the quotient below would magnify rounding errors beyond the narrow
        // limits, so small samples are left out.
        if (std::fabs (reference[i]) < 0.05f)
            continue;
        const double gain = r.out[0][i + kLatency] / reference[i];
        ASSERT_GT (gain, 1.00149) << i;
        ASSERT_LT (gain, 1.00221) << i;
        // The monitor is the delayed input minus the output, so while learning it holds just the
        // excess of the window sum. A reference of 0.1 comes out as at most 0.10022, which leaves
        // 0.00022 in the monitor against a limit of 0.000231.
        ASSERT_LT (std::fabs (r.mon[0][i + kLatency]), 0.0023 * std::fabs (reference[i]) + 1e-6) << i;
    }
}

struct CompletionCase
{
    double fs;
    int frames;
};

TEST (DenoiseLearning, TimedRunCompletesOnceAtItsFrame)
{
    // The default learn time is half a second and the count is rounded to the nearest hop: 0.5 *
    // 48000 / 128 = 187.5 becomes 188, and 0.5 * 44100 / 128 = 172.3 becomes 172.
    for (const CompletionCase c : { CompletionCase { 48000, 188 }, CompletionCase { 44100, 172 } })
    {
        DenoisePtr d = Make (c.fs, 2);
        LearnRecorder recorder (d.get());
        LogCapture log (VM_LOG_INFO);
        DenoiseSetLearnMode (d.get(), true);

        // Armed through ten silent hops, then noise on the right only.
        const int silentHops = 10;
        // The 50 hops past the expected end give a second completion room to happen, which the
        // check for a single call would then catch.
        const int hops = silentHops + c.frames + 50;
        Signal x (2, Channel ((size_t) hops * kHop, 0.0f));
        const Channel noise = tone::Noise ((size_t) (hops - silentHops) * kHop, 0.1, 4);
        std::copy (noise.begin(), noise.end(), x[1].begin() + silentHops * kHop);

        int completedAt = -1;
        // Feeding exactly one hop per call ties the callback to a single hop. Bigger blocks would
        // hide at which frame the run ended.
        for (int hop = 0; hop < hops; ++hop)
        {
            const float* in[2] = { x[0].data() + hop * kHop, x[1].data() + hop * kHop };
            float out[2][kHop];
            float* outs[2] = { out[0], out[1] };
            const int before = recorder.calls;
            DenoiseProcess (d.get(), in, outs, nullptr, kHop);
            if (recorder.calls != before && completedAt < 0)
                completedAt = hop + 1;
        }
        EXPECT_EQ (recorder.calls, 1) << c.fs;
        EXPECT_EQ (completedAt - silentHops, c.frames) << c.fs;
        EXPECT_EQ (CountLines (log, "learning triggered"), 1);
        EXPECT_EQ (CountLines (log, "learning complete"), 1);
        // A timed run switches learn mode off by itself when it completes, so the user does not
        // have to.
        EXPECT_EQ (d->learnMode, 0);
        for (int b = 0; b < kDenoiseBandCount; ++b)
            EXPECT_EQ (recorder.floors[1][b], DenoiseGetFloor (d.get(), 1, b));
    }
}

TEST (DenoiseLearning, ConvergesToTheFloorOfWhiteNoise)
{
    DenoisePtr d = Make (kFs, 2);
    LearnRecorder recorder (d.get());
    // Two seconds are 750 hops or 96000 samples, so the run ends within the 100000 samples fed
    // below.
    DenoiseSetLearnTime (d.get(), false, 2.0f);
    DenoiseSetLearnMode (d.get(), true);
    // The amplitudes differ by a factor of ten, which puts the two floors 20 dB apart. Mixing up
    // the channels would miss the limits by far.
    const double amps[2] = { 0.01, 0.1 };
    const Signal x = { tone::Noise (100000, amps[0], 7), tone::Noise (100000, amps[1], 8) };
    Process (d.get(), x, 1024);
    ASSERT_EQ (recorder.calls, 1);

    for (int ch = 0; ch < 2; ++ch)
    {
        const double expected = WhiteFloorDb (UniformVariance (amps[ch]), kFrame);
        for (int b = 0; b < kDenoiseBandCount; ++b)
        {
            // Below about 130 Hz the DC blocker takes out part of what the
            // frames' main lobe gathers.
            const double low = b <= 8 ? 1.6 : 0.6;
            const double error = DenoiseGetFloor (d.get(), ch, b) - expected;
            EXPECT_GT (error, -low) << "channel " << ch << " band " << b;
            EXPECT_LT (error, 0.6) << "channel " << ch << " band " << b;
        }
    }

    // The floor spectrum shows the learned bands on the display scale: the
    // bin nearest 1 kHz against the band between 1 and 1.26 kHz.
    const SpectDataSize size = DenoiseGetSpectSize (d.get());
    std::vector<float> rows[2] = { Row (size.fftSize / 2 + 1), Row (size.fftSize / 2 + 1) };
    float* out[2] = { rows[0].data(), rows[1].data() };
    ASSERT_TRUE (DenoiseReadFloorSpect (d.get(), out));
    const int bin = (int) std::lround (1000.0 * size.fftSize / kFs);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (PowerDb (rows[ch][(size_t) bin]), DenoiseGetFloor (d.get(), ch, 20), 1.0);
}

TEST (DenoiseLearning, PinkNoiseIsLearnedWithItsSlopeAndReducedInEveryBand)
{
    DenoisePtr d = Make (kFs, 1);
    LearnRecorder recorder (d.get());
    // One second of learning ends after 48000 samples. The measurement starts at 60000, which
    // leaves the gains a quarter of a second to settle on the learned floors.
    DenoiseSetLearnTime (d.get(), false, 1.0f);
    DenoiseSetLearnMode (d.get(), true);
    DenoiseSetAmount (d.get(), 24.0f);
    const Channel x = PinkNoise (kFs, 0.05, 9);
    const Channel y = RunMono (d.get(), x, 700);
    ASSERT_EQ (recorder.calls, 1);

    // Ten bands a decade: 3 dB an octave is 10 dB from band to band + 10.
    EXPECT_NEAR (DenoiseGetFloor (d.get(), 0, 10) - DenoiseGetFloor (d.get(), 0, 20), 10.0, 1.0);
    EXPECT_NEAR (DenoiseGetFloor (d.get(), 0, 20) - DenoiseGetFloor (d.get(), 0, 30), 10.0, 1.0);

    const int64_t from = 60000;
    const int64_t count = 180000;
    const double bands[3][2] = { { 100, 300 }, { 1000, 3000 }, { 8000, 16000 } };
    for (const auto& band : bands)
        EXPECT_NEAR (BandGainDb (x, y, from, count, band[0], band[1]), -24.0, 1.5) << band[0] << " Hz";
}

TEST (DenoiseLearning, SwitchingOffATimedRunKeepsTheOldFloors)
{
    DenoisePtr d = Make (kFs, 1);
    LearnRecorder recorder (d.get());
    SetAllFloors (d.get(), 0, -60.0f);
    LogCapture log (VM_LOG_INFO);
    DenoiseSetLearnMode (d.get(), true);
    // Fifty hops are well short of the 188 that a default run needs, so the switch below
    // interrupts it.
    RunMono (d.get(), tone::Noise (50 * kHop, 0.1, 5));
    // Drops the lines logged so far, so that the count of one line below covers the switch-off
    // alone.
    log.Clear();
    DenoiseSetLearnMode (d.get(), false);
    // Longer than a whole run, which shows that the interrupted run neither resumes nor completes
    // late. A timed run that is switched off is discarded, unlike a manual one, which completes.
    RunMono (d.get(), tone::Noise (300 * kHop, 0.1, 6));

    EXPECT_EQ (recorder.calls, 0);
    for (int b = 0; b < kDenoiseBandCount; ++b)
        EXPECT_EQ (DenoiseGetFloor (d.get(), 0, b), -60.0f);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_NE (lines[0].find ("learnMode 0 isLearning 0 manualMode 0 learnTimeSec 0.500"), std::string::npos)
        << lines[0];

    // The noise powers the run overwrote come back from the band floors.
    std::vector<float> row = Row (d->bins);
    float* out[1] = { row.data() };
    ASSERT_TRUE (DenoiseReadFloorSpect (d.get(), out));
    for (float v : row)
        ASSERT_NEAR (PowerDb (v), -60.0, 1e-3);
}

TEST (DenoiseLearning, ManualRunLastsUntilLearnModeGoesOff)
{
    DenoisePtr d = Make (kFs, 1);
    LearnRecorder recorder (d.get());
    DenoiseSetLearnTime (d.get(), true, 0.0f);
    DenoiseSetLearnMode (d.get(), true);
    // 1000 hops are more than five times the default timed run, so a time limit still in force
    // would have fired the callback. The first hop counts as a learned frame too.
    RunMono (d.get(), tone::Noise (1000 * kHop, 0.1, 10), kHop);
    EXPECT_EQ (recorder.calls, 0);
    EXPECT_EQ (d->learnedFrames, 1000);

    LogCapture log (VM_LOG_INFO);
    DenoiseSetLearnMode (d.get(), false);
    // Switching learn mode off takes effect at the next full hop. These 127 samples leave the hop
    // one short, and the single sample after them completes it and the run. Code that waits for
    // the callback must therefore keep processing.
    RunMono (d.get(), tone::Noise (kHop - 1, 0.1, 11), kHop);
    EXPECT_EQ (recorder.calls, 0);
    RunMono (d.get(), tone::Noise (1, 0.1, 12), kHop);
    EXPECT_EQ (recorder.calls, 1);
    EXPECT_EQ (CountLines (log, "learning complete"), 1);
    EXPECT_NEAR (DenoiseGetFloor (d.get(), 0, 15), WhiteFloorDb (UniformVariance (0.1), kFrame), 1.0);
}

TEST (DenoiseLearning, BandsAboveHalfTheRateAreLearnedAsNone)
{
    for (double fs : { 8000.0, 32000.0 })
    {
        DenoisePtr d = Make (fs, 1);
        LearnRecorder recorder (d.get());
        DenoiseSetLearnMode (d.get(), true);
        RunMono (d.get(), tone::Noise ((size_t) fs, 0.1, 13));
        ASSERT_EQ (recorder.calls, 1) << fs;
        for (int b = 0; b < kDenoiseBandCount; ++b)
        {
            // Centre frequency of the band: 31 bands from 20 Hz to 20 kHz, ten to a decade. At 8
            // kHz band 23 (3991 Hz) is the last below half the rate; at 32 kHz it is band 29
            // (15887 Hz), so just band 30 has no floor.
            const double f = 20.0 * std::pow (1000.0, b / 30.0);
            if (f < fs / 2)
                EXPECT_GT (DenoiseGetFloor (d.get(), 0, b), -100.0f) << fs << " band " << b;
            else
                EXPECT_EQ (DenoiseGetFloor (d.get(), 0, b), kDenoiseFloorNone) << fs << " band " << b;
        }
    }
}

TEST (DenoiseLearning, SilenceLeavesAnArmedModuleArmedAndQuiet)
{
    DenoisePtr d = Make (kFs, 2);
    LearnRecorder recorder (d.get());
    DenoiseSetLearnMode (d.get(), true);
    // Captured from after the arming and at the detailed level, so that any line at all logged
    // during silence fails the test.
    LogCapture log (VM_LOG_DETAILED);
    const Result r = Process (d.get(), Signal (2, Channel (48000, 0.0f)), 512);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < r.out[0].size(); ++i)
        {
            ASSERT_EQ (r.out[(size_t) ch][i], 0.0f);
            ASSERT_EQ (r.mon[(size_t) ch][i], 0.0f);
        }
    EXPECT_TRUE (log.Texts().empty());
    EXPECT_EQ (recorder.calls, 0);
    // The two flags differ on purpose: learnMode says that learning was asked for, learning that a
    // run is under way. Silence must leave the first set and the second clear.
    EXPECT_EQ (d->learning, 0);
    EXPECT_EQ (d->learnMode, 1);
}

// ---------------------------------------------------------------- reduction

struct AmountCase
{
    float amountDb;
    double toleranceDb;
};

TEST (DenoiseReduction, WhiteNoiseAtTheFloorFallsByTheAmount)
{
    const double amp = 0.01;
    const Channel x = tone::Noise (96000, amp, 20);
    // Tolerances grow with the amount, because the same error in a gain weighs more in decibels
    // the deeper the reduction. At 0 dB, the window sum of about 1.002 alone accounts for nearly
    // 0.02 of the 0.03 dB allowed.
    for (const AmountCase c : { AmountCase { 0.0f, 0.03 }, AmountCase { 6.0f, 0.3 }, AmountCase { 12.0f, 0.3 },
                                AmountCase { 24.0f, 0.5 }, AmountCase { 40.0f, 0.6 } })
    {
        DenoisePtr d = Make (kFs, 1);
        SetAllFloors (d.get(), 0, (float) WhiteFloorDb (UniformVariance (amp), kFrame));
        DenoiseSetAmount (d.get(), c.amountDb);
        const Channel y = RunMono (d.get(), x);
        // Skips the first half second so that the gains have settled, then compares the same 60000
        // input samples before and after, shifted by the latency.
        const double gain = tone::Db (Rms (y, 24000 + kLatency, 60000) / Rms (x, 24000, 60000));
        EXPECT_NEAR (gain, -c.amountDb, c.toleranceDb) << c.amountDb << " dB";
    }
}

TEST (DenoiseReduction, ToneAboveThresholdIsKeptWhileTheNoiseFalls)
{
    // The noise floor works out at about -84 dB and the tone of 0.3 reads about -10.5 dB, so the
    // tone stands more than 70 dB above the floor, far beyond the threshold.
    const double amp = 0.001;
    const Channel noise = tone::Noise (144000, amp, 21);
    const Channel x = Sum (noise, tone::Tones ({ { 1000.0, 0.3 } }, kFs, 144000));
    DenoisePtr d = Make (kFs, 1);
    SetAllFloors (d.get(), 0, (float) WhiteFloorDb (UniformVariance (amp), kFrame));
    DenoiseSetAmount (d.get(), 24.0f);
    const Channel y = RunMono (d.get(), x);

    const int64_t from = 48000;
    const int64_t count = 72000;
    const double toneGain = tone::Db (tone::Amplitude (y, from + kLatency, count, 1000.0, kFs)
                                      / tone::Amplitude (x, from, count, 1000.0, kFs));
    EXPECT_NEAR (toneGain, 0.0, 0.1);
    // The band from 4 to 16 kHz stays well away from the tone, so it shows the reduction of the
    // noise alone.
    EXPECT_NEAR (BandGainDb (x, y, from, count, 4000, 16000), -24.0, 1.0);
}

// The first field sets where the floor goes relative to the tone: 6 with a tone at -20 dB places
// it at -26 dB.
struct ThresholdCase
{
    float floorBelowToneDb;
    double expectedGainDb;
    double toleranceDb;
};

TEST (DenoiseReduction, ThresholdDecidesWhetherAToneIsNoise)
{
    // A sine of peak amplitude a reads a^2 on the display scale.
    const float toneDb = -20.0f;
    const Channel x = tone::Tones ({ { 1000.0, 0.1 } }, kFs, 96000);
    // With a threshold of 9 dB, a tone 0 or 6 dB above the floor counts as noise and loses the
    // full 24 dB, while one 60 dB above it passes unchanged.
    for (const ThresholdCase c : { ThresholdCase { 0.0f, -24.0, 0.3 }, ThresholdCase { 6.0f, -24.0, 0.3 },
                                   ThresholdCase { 60.0f, 0.0, 0.1 } })
    {
        DenoisePtr d = Make (kFs, 1);
        SetAllFloors (d.get(), 0, toneDb - c.floorBelowToneDb);
        DenoiseSetAmount (d.get(), 24.0f);
        DenoiseSetThreshold (d.get(), 9.0f);
        const Channel y = RunMono (d.get(), x);
        const double gain = tone::Db (tone::Amplitude (y, 48000 + kLatency, 24000, 1000.0, kFs)
                                      / tone::Amplitude (x, 48000, 24000, 1000.0, kFs));
        EXPECT_NEAR (gain, c.expectedGainDb, c.toleranceDb) << "floor " << c.floorBelowToneDb << " dB below";
    }
}

TEST (DenoiseReduction, KneeIndexIsClampedAndHarderKneesKeepMore)
{
    // 15 dB above the floor with a 9 dB threshold: inside the knee.
    const Channel x = tone::Tones ({ { 1000.0, 0.1 } }, kFs, 72000);
    Channel outputs[5];
    double gains[5];
    // The outer values lie outside the range 0 .. 2 on purpose: -1 has to act as 0, and 5 as 2.
    const int knees[5] = { -1, 0, 1, 2, 5 };
    for (int i = 0; i < 5; ++i)
    {
        DenoisePtr d = Make (kFs, 1);
        SetAllFloors (d.get(), 0, -35.0f);
        DenoiseSetKnee (d.get(), knees[i]);
        outputs[i] = RunMono (d.get(), x);
        gains[i] = tone::Db (tone::Amplitude (outputs[i], 48000 + kLatency, 12000, 1000.0, kFs)
                             / tone::Amplitude (x, 48000, 12000, 1000.0, kFs));
    }
    // Compared sample for sample, since a clamped index must select the very same curve and not
    // just a similar one.
    EXPECT_EQ (outputs[0], outputs[1]);
    EXPECT_EQ (outputs[3], outputs[4]);
    // The gains must rise with the index, with a clear step between neighbours. The limits of -12
    // and -0.2 dB show that the level really lies inside the knee for all three, neither fully
    // reduced nor fully passed.
    EXPECT_LT (gains[1], gains[2] - 1.0);
    EXPECT_LT (gains[2], gains[3] - 0.5);
    EXPECT_LT (gains[3], -0.2);
    EXPECT_GT (gains[1], -12.0);
}

TEST (DenoiseReduction, ScalePointsShapeTheAmountAcrossFrequency)
{
    const double amp = 0.01;
    const Channel x = tone::Noise (96000, amp, 22);
    // Creates equal modules, so that any difference between two outputs comes from the scale
    // points set afterwards.
    auto make = [&] () {
        DenoisePtr d = Make (kFs, 1);
        SetAllFloors (d.get(), 0, (float) WhiteFloorDb (UniformVariance (amp), kFrame));
        DenoiseSetAmount (d.get(), 24.0f);
        return d;
    };

    // Points from 5 kHz up at 0: no reduction there.
    DenoisePtr shaped = make();
    for (int i = 8; i <= 10; ++i)
        DenoiseSetAmtScale (shaped.get(), i, 0.0f);
    const Channel y = RunMono (shaped.get(), x);
    EXPECT_NEAR (BandGainDb (x, y, 24000, 60000, 6000, 20000), 0.0, 0.3);
    EXPECT_NEAR (BandGainDb (x, y, 24000, 60000, 100, 2000), -24.0, 1.0);

    // Points outside 0 .. 10 do not exist.
    DenoisePtr plain = make();
    DenoisePtr ignored = make();
    // The setters share one signature, which lets the list hold them as function pointers. A
    // setter that clamped 11 to 10 instead of dropping it would zero the top point, and the
    // outputs would no longer match exactly.
    for (auto set : { DenoiseSetThrScale, DenoiseSetAmtScale, DenoiseSetAttScale, DenoiseSetRelScale })
    {
        set (ignored.get(), 11, 0.0f);
        set (ignored.get(), -1, 0.0f);
    }
    EXPECT_EQ (RunMono (plain.get(), x), RunMono (ignored.get(), x));
}

// ---------------------------------------------------------------- dynamics

TEST (DenoiseDynamics, AutoAttackLetsAnOnsetThroughAtOnce)
{
    const double amp = 0.001;
    const int64_t start = 48000;
    // The tone is made at full length and then silenced before the start, so it begins abruptly
    // after a second of noise in which the gains have settled at full reduction.
    Channel burst = tone::Tones ({ { 1000.0, 0.1 } }, kFs, 72000);
    std::fill (burst.begin(), burst.begin() + start, 0.0f);
    const Channel x = Sum (tone::Noise (72000, amp, 23), burst);

    double early[2];
    // The loop variable serves both as the setting and as the index of its result: 0 is off, 1 is
    // on.
    for (int autoAttack = 0; autoAttack < 2; ++autoAttack)
    {
        DenoisePtr d = Make (kFs, 1);
        SetAllFloors (d.get(), 0, (float) WhiteFloorDb (UniformVariance (amp), kFrame));
        DenoiseSetAttack (d.get(), 100.0f);
        DenoiseSetAutoAttack (d.get(), autoAttack != 0);
        const Channel y = RunMono (d.get(), x);
        // The first 10 ms of the burst.
        early[autoAttack] = tone::Db (tone::Amplitude (y, start + kLatency, 480, 1000.0, kFs) / 0.1);
    }
    EXPECT_GT (early[1], -1.5);
    EXPECT_LT (early[0], -10.0);
}

TEST (DenoiseDynamics, AutoAttackDropsTheGainsAfterAnOffset)
{
    const double amp = 0.001;
    const int64_t end = 48000;
    Channel x = tone::Noise (96000, amp, 24);
    // A factor of 30 lifts the noise by 29.5 dB, well above the floor set for the quiet level, so
    // the gains open during the burst.
    for (int64_t i = 24000; i < end; ++i)
        x[(size_t) i] *= 30.0f;

    double after[2];
    for (int autoAttack = 0; autoAttack < 2; ++autoAttack)
    {
        DenoisePtr d = Make (kFs, 1);
        SetAllFloors (d.get(), 0, (float) WhiteFloorDb (UniformVariance (amp), kFrame));
        DenoiseSetAmount (d.get(), 24.0f);
        DenoiseSetRelease (d.get(), 1000.0f);
        DenoiseSetAutoAttack (d.get(), autoAttack != 0);
        const Channel y = RunMono (d.get(), x);
        // 20 ms of the quiet noise once the burst has left the frames.
        const int64_t from = end + kFrame + kHop;
        after[autoAttack] = tone::Db (Rms (y, from + kLatency, 960) / Rms (x, from, 960));
    }
    EXPECT_LT (after[1], -20.0);
    EXPECT_GT (after[0], -6.0);
}

struct OnsetStepCase
{
    double stepDb;      // rise of the hop energy
    bool jumps;         // whether the gains follow at once
};

// A tone of whole periods per hop has the same energy in every hop, so the
// onset sees exactly the step in level: 9 dB in power (a ratio of 7.943282)
// lets the gains jump, a step just below it leaves them to the attack.
TEST (DenoiseDynamics, OnsetNeedsARiseOfNineDecibels)
{
    // 48000 / 128 = 375 Hz.
    const double toneHz = kFs / kHop;   // one period per hop
    const double quiet = 0.01;           // -40 dB on the display scale
    const int64_t step = 48000;
    // The cases bracket the limit closely: 9.3 dB is a power ratio of 8.51 and 8.7 dB one of 7.41,
    // on either side of 7.943282.
    for (const OnsetStepCase c : { OnsetStepCase { 9.3, true }, OnsetStepCase { 8.7, false } })
    {
        Channel x = tone::Tones ({ { toneHz, quiet } }, kFs, 72000);
        const float rise = (float) std::pow (10.0, c.stepDb / 20.0);
        for (size_t i = (size_t) step; i < x.size(); ++i)
            x[i] *= rise;

        DenoisePtr d = Make (kFs, 1);
        // The quiet tone lies under the floor (all noise, reduced by the
        // amount); the louder one well above it.
        SetAllFloors (d.get(), 0, -37.0f);
        DenoiseSetThreshold (d.get(), 0.0f);
        DenoiseSetAmount (d.get(), 24.0f);
        DenoiseSetKnee (d.get(), 2);
        // One second is long enough that the ordinary attack hardly moves the gain within the 10
        // ms measured below.
        DenoiseSetAttack (d.get(), 1000.0f);
        DenoiseSetAutoAttack (d.get(), true);
        const Channel y = RunMono (d.get(), x);

        // Ends 480 samples before the step reaches the output, so it reads the settled gain on the
        // quiet tone.
        const double before = tone::Db (tone::Amplitude (y, step + kLatency - 960, 480, toneHz, kFs) / quiet);
        EXPECT_NEAR (before, -24.0, 1.0) << c.stepDb << " dB";
        // 10 ms from one hop after the step has reached the output.
        const double early = tone::Db (tone::Amplitude (y, step + kLatency + kHop, 480, toneHz, kFs) / (quiet * rise));
        if (c.jumps)
            EXPECT_GT (early, -6.0) << c.stepDb << " dB";
        else
            EXPECT_LT (early, -18.0) << c.stepDb << " dB";
    }
}

// ---------------------------------------------------------------- signal path

TEST (DenoiseSignal, ConstantOffsetReachesNeitherOutputNorMonitor)
{
    DenoisePtr d = Make (kFs, 1);
    SetAllFloors (d.get(), 0, -90.0f);
    const Result r = Process (d.get(), Signal { Channel (48000, 0.5f) }, 512);
    // The jump from 0 to 0.5 at the start is itself a signal and passes for a while. A first-order
    // high-pass at 10 Hz decays with a time constant of about 764 samples at 48 kHz, so by sample
    // 36000 the remainder is far below the limit.
    for (size_t i = 36000; i < 48000; ++i)
    {
        ASSERT_LT (std::fabs (r.out[0][i]), 1e-5f) << i;
        ASSERT_LT (std::fabs (r.mon[0][i]), 1e-5f) << i;
    }
}

TEST (DenoiseSignal, MonitorIsTheDelayedBlockedInputMinusTheOutput)
{
    const Channel x = Sum (tone::Noise (48000, 0.01, 25), tone::Tones ({ { 300.0, 0.2 } }, kFs, 48000));
    DenoisePtr d = Make (kFs, 1);
    SetAllFloors (d.get(), 0, (float) WhiteFloorDb (UniformVariance (0.01), kFrame));
    const Result r = Process (d.get(), Signal { x }, 333);
    const Channel reference = HighPassed (x, kFs);
    double removed = 0.0;
    // Starting at kLatency keeps the unsigned index i - kLatency from wrapping around.
    for (size_t i = kLatency; i < x.size(); ++i)
    {
        ASSERT_NEAR (r.out[0][i] + r.mon[0][i], reference[i - kLatency], 1e-6) << i;
        removed = std::max (removed, (double) std::fabs (r.mon[0][i]));
    }
    // Without any reduction the sum above would hold just as well with an almost empty monitor.
    // This bound proves that something was actually taken out.
    EXPECT_GT (removed, 0.005);
}

TEST (DenoiseSignal, ResetAfterANonNumberRecoversCleanOutput)
{
    DenoisePtr d = Make (kFs, 1);
    SetAllFloors (d.get(), 0, (float) WhiteFloorDb (UniformVariance (0.01), kFrame));
    DenoiseSetLearnTime (d.get(), true, 0.0f);
    Channel x = tone::Noise (24000, 0.01, 26);
    // A recursive filter keeps a NaN in its state, so one bad sample affects everything after it
    // until the state is cleared. The manual run spans that sample, and the second pass with learn
    // mode off completes it.
    x[5000] = std::numeric_limits<float>::quiet_NaN();
    DenoiseSetLearnMode (d.get(), true);
    RunMono (d.get(), x);
    DenoiseSetLearnMode (d.get(), false);
    RunMono (d.get(), x);
    for (int b = 0; b < kDenoiseBandCount; ++b)
        EXPECT_FALSE (std::isnan (DenoiseGetFloor (d.get(), 0, b))) << b;

    // The reset has to clear the filter state and the buffers. Any NaN left in them would reach
    // the output of the noise that follows.
    DenoiseReset (d.get());
    const Channel y = RunMono (d.get(), tone::Noise (24000, 0.01, 27));
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));
}

// ---------------------------------------------------------------- processing

TEST (DenoiseProcessing, OutputDoesNotDependOnTheHostBlocks)
{
    const Signal x = { Sum (tone::Noise (60000, 0.02, 30), tone::Tones ({ { 500.0, 0.2 } }, kFs, 60000)),
                       tone::Noise (60000, 0.05, 31) };
    auto run = [&] (int64_t block) {
        DenoisePtr d = Make (kFs, 2);
        // 0.2 s are 75 hops or 9600 samples, so each run of 60000 samples covers learning, the
        // change to reduction and the reduction itself.
        DenoiseSetLearnTime (d.get(), false, 0.2f);
        DenoiseSetLearnMode (d.get(), true);
        return Process (d.get(), x, block);
    };
    const Result reference = run ((int64_t) x[0].size());
    // The sizes surround the hop of 128 by one sample on each side and add the extremes: single
    // samples, and blocks longer than a whole frame. Equality is exact, so processing must depend
    // on the hop grid alone.
    for (int64_t block : { 1, 5, 127, 128, 129, 1000, 4096 })
    {
        const Result r = run (block);
        EXPECT_EQ (r.out, reference.out) << block;
        EXPECT_EQ (r.mon, reference.mon) << block;
    }

    // In place, as the chain runs it.
    DenoisePtr d = Make (kFs, 2);
    DenoiseSetLearnTime (d.get(), false, 0.2f);
    DenoiseSetLearnMode (d.get(), true);
    // A copy is overwritten, because x is still needed as the common input. With input and output
    // at the same address, the module must take in each sample before it writes that position.
    Signal inPlace = x;
    Signal mon (2, Channel (x[0].size()));
    const float* in[2] = { inPlace[0].data(), inPlace[1].data() };
    float* out[2] = { inPlace[0].data(), inPlace[1].data() };
    float* mons[2] = { mon[0].data(), mon[1].data() };
    DenoiseProcess (d.get(), in, out, mons, (int64_t) x[0].size());
    EXPECT_EQ (inPlace, reference.out);
    EXPECT_EQ (mon, reference.mon);
}

TEST (DenoiseProcessing, AllocatesNothingWhileProcessingLearningAndSetting)
{
    DenoisePtr d = Make (kFs, 2);
    LearnRecorder recorder (d.get());
    const Signal x = { tone::Noise (48000, 0.02, 32), tone::Noise (48000, 0.03, 33) };
    // Buffers and rows are allocated before the watch starts, so that they do not count.
    Result r { Signal (2, Channel (48000)), Signal (2, Channel (48000)) };
    std::vector<float> rows[2] = { Row (d->bins), Row (d->bins) };
    float* spect[2] = { rows[0].data(), rows[1].data() };

    tone::AllocationWatch watch;
    DenoiseSetLearnTime (d.get(), false, 0.2f);
    DenoiseSetLearnMode (d.get(), true);
    for (int64_t pos = 0; pos < 48000; pos += 480)
    {
        const float* in[2] = { x[0].data() + pos, x[1].data() + pos };
        float* out[2] = { r.out[0].data() + pos, r.out[1].data() + pos };
        float* mon[2] = { r.mon[0].data() + pos, r.mon[1].data() + pos };
        DenoiseProcess (d.get(), in, out, mon, 480);
        // The loop reaches 24000 exactly, as 50 * 480. Learning ended at sample 9600, so the
        // settings and the reset arrive while the module is reducing, and they do not start a
        // second run.
        if (pos == 24000)
        {
            DenoiseSetThreshold (d.get(), 6.0f);
            DenoiseSetAmtScale (d.get(), 3, 0.5f);
            DenoiseSetFloor (d.get(), 1, 4, -70.0f);
            DenoiseSetKnee (d.get(), 2);
            DenoiseSetAutoAttack (d.get(), true);
            DenoiseReset (d.get());
        }
        DenoiseReadInputSpect (d.get(), spect);
        DenoiseReadOutputSpect (d.get(), spect);
        DenoiseReadFloorSpect (d.get(), spect);
    }
    EXPECT_EQ (watch.Count(), 0);
    EXPECT_EQ (recorder.calls, 1);
}

// ---------------------------------------------------------------- spectra

TEST (DenoiseSpectra, SizeIsTheFftAndTheChannels)
{
    DenoisePtr stereo = Make (kFs, 2);
    // The transform is four times the frame, which gives more display bins: 512 becomes 2048, and
    // at 8 kHz 128 becomes 512.
    EXPECT_EQ (DenoiseGetSpectSize (stereo.get()).fftSize, 2048);
    EXPECT_EQ (DenoiseGetSpectSize (stereo.get()).rows, 2);
    DenoisePtr mono = Make (8000, 1);
    EXPECT_EQ (DenoiseGetSpectSize (mono.get()).fftSize, 512);
    EXPECT_EQ (DenoiseGetSpectSize (mono.get()).rows, 1);
}

TEST (DenoiseSpectra, FloorSpectrumReadsTheBandFloorsInDecibels)
{
    DenoisePtr d = Make (kFs, 1);
    SetAllFloors (d.get(), 0, -50.0f);
    DenoiseSetFloor (d.get(), 0, 0, -70.0f);
    DenoiseSetFloor (d.get(), 0, 30, -30.0f);
    RunMono (d.get(), Channel (kHop, 0.0f));
    std::vector<float> row = Row (d->bins);
    float* out[1] = { row.data() };
    ASSERT_TRUE (DenoiseReadFloorSpect (d.get(), out));
    EXPECT_NEAR (PowerDb (row[0]), -70.0, 1e-3);   // below the first band
    // 42.67 rounds to bin 43 at 1008 Hz, between bands that were left at -50 dB. The two altered
    // end bands must not reach this far.
    const int bin1k = (int) std::lround (1000.0 * 2048 / kFs);
    EXPECT_NEAR (PowerDb (row[(size_t) bin1k]), -50.0, 1e-3);
    // The last bin sits at 24 kHz, above the top band at 20 kHz, and takes that band's level, just
    // as bin 0 takes the level of the lowest band.
    EXPECT_NEAR (PowerDb (row[(size_t) d->bins - 1]), -30.0, 1e-3);   // above the last band
    // A read uses up the spectrum: without a new one since the last call it reports false.
    EXPECT_FALSE (DenoiseReadFloorSpect (d.get(), out));
}

TEST (DenoiseSpectra, InputSpectrumHoldsTheLoudestFrameUntilRead)
{
    DenoisePtr d = Make (kFs, 1);
    const int bin = 100;
    // Exactly on a bin centre, 2343.75 Hz, so the peak bin shows the full level of the tone with
    // no loss from falling between bins.
    const double f = bin * kFs / 2048;
    std::vector<float> row = Row (d->bins);
    float* out[1] = { row.data() };

    RunMono (d.get(), tone::Tones ({ { f, 0.5 } }, kFs, 4800));
    RunMono (d.get(), tone::Tones ({ { f, 0.05 } }, kFs, 4800));
    ASSERT_TRUE (DenoiseReadInputSpect (d.get(), out));
    // The louder tone came first and the quieter one did not replace it: the row holds -6 dB, not
    // -26 dB. Reading clears the hold, which is why the next read after a quiet run gives -26 dB.
    EXPECT_NEAR (PowerDb (row[bin]), 20.0 * std::log10 (0.5), 0.05);
    EXPECT_FALSE (DenoiseReadInputSpect (d.get(), out));

    RunMono (d.get(), tone::Tones ({ { f, 0.05 } }, kFs, 4800));
    ASSERT_TRUE (DenoiseReadInputSpect (d.get(), out));
    EXPECT_NEAR (PowerDb (row[bin]), 20.0 * std::log10 (0.05), 0.05);
}

TEST (DenoiseSpectra, OutputSpectrumIsTheInputWhileLearningAndReducedAfter)
{
    DenoisePtr d = Make (kFs, 1);
    DenoiseSetLearnTime (d.get(), true, 0.0f);
    DenoiseSetLearnMode (d.get(), true);
    std::vector<float> inRow = Row (d->bins);
    std::vector<float> outRow = Row (d->bins);
    float* in[1] = { inRow.data() };
    float* out[1] = { outRow.data() };
    RunMono (d.get(), tone::Noise (24000, 0.01, 40));
    ASSERT_TRUE (DenoiseReadInputSpect (d.get(), in));
    ASSERT_TRUE (DenoiseReadOutputSpect (d.get(), out));
    EXPECT_EQ (inRow, outRow);

    DenoiseSetLearnMode (d.get(), false);
    DenoiseSetAmount (d.get(), 24.0f);
    // The learning run completes early in this pass. The two reads after it throw away the peaks
    // held from the changeover, so the final reads cover settled reduction alone.
    RunMono (d.get(), tone::Noise (24000, 0.01, 41));
    DenoiseReadInputSpect (d.get(), in);
    DenoiseReadOutputSpect (d.get(), out);
    RunMono (d.get(), tone::Noise (24000, 0.01, 42));
    ASSERT_TRUE (DenoiseReadInputSpect (d.get(), in));
    ASSERT_TRUE (DenoiseReadOutputSpect (d.get(), out));
    double inSum = 0.0;
    double outSum = 0.0;
    // Bins 50 .. 799 span about 1.2 to 18.7 kHz. Summing powers over many bins evens out the
    // random peaks of single ones.
    for (int k = 50; k < 800; ++k)
    {
        inSum += inRow[(size_t) k];
        outSum += outRow[(size_t) k];
    }
    EXPECT_NEAR (10.0 * std::log10 (outSum / inSum), -24.0, 1.5);
}

// ---------------------------------------------------------------- settings and life cycle

TEST (DenoiseSettings, ChannelsAndBandsTheModuleLacksAreIgnored)
{
    DenoisePtr mono = Make (kFs, 1);
    DenoiseSetFloor (mono.get(), 1, 3, -20.0f);
    DenoiseSetFloor (mono.get(), -1, 3, -20.0f);
    DenoiseSetFloor (mono.get(), 0, 31, -20.0f);
    DenoiseSetFloor (mono.get(), 0, -1, -20.0f);
    // A floor that is not a number is dropped like a bad index. The dirty flag checked next stays
    // clear, so none of these calls causes the floors to be worked out again.
    DenoiseSetFloor (mono.get(), 0, 5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (mono->floorsDirty, 0);
    EXPECT_EQ (DenoiseGetFloor (mono.get(), 1, 3), kDenoiseFloorNone);
    EXPECT_EQ (DenoiseGetFloor (mono.get(), 0, 31), kDenoiseFloorNone);
    EXPECT_EQ (DenoiseGetFloor (mono.get(), 0, 5), kDenoiseFloorNone);

    // Too many channels are cut down to two, whereas a count of zero makes creation fail.
    DenoisePtr wide = Make (kFs, 3);
    EXPECT_EQ (wide->channels, 2);
    EXPECT_EQ (DenoiseGetSpectSize (wide.get()).rows, 2);
}

TEST (DenoiseSettings, LearnTimesOfAnySizeAreSafe)
{
    DenoisePtr d = Make (kFs, 1);
    LearnRecorder recorder (d.get());
    // 1e30 s would be about 3.75e32 hops, beyond any integer type, so the count has to be limited
    // before it is converted. The ten hops fed here must not complete the run.
    DenoiseSetLearnTime (d.get(), false, 1e30f);
    DenoiseSetLearnMode (d.get(), true);
    RunMono (d.get(), tone::Noise (10 * kHop, 0.1, 50));
    EXPECT_EQ (recorder.calls, 0);

    DenoiseSetLearnMode (d.get(), false);
    // Set while learn mode is off and before it goes on again. A time that is not a number acts as
    // the shortest run: a single hop completes it.
    DenoiseSetLearnTime (d.get(), false, std::numeric_limits<float>::quiet_NaN());
    DenoiseSetLearnMode (d.get(), true);
    RunMono (d.get(), tone::Noise (kHop, 0.1, 51));
    EXPECT_EQ (recorder.calls, 1);
}

TEST (DenoiseLifeCycle, UnusableRatesAndChannelCountsFailInit)
{
    LogCapture log (VM_LOG_ERROR);
    for (float fs : { 0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity() })
        EXPECT_EQ (DenoiseCreate (fs, 2), nullptr) << fs;
    EXPECT_EQ (DenoiseCreate (48000.0f, 0), nullptr);
    // One line for each failed call: four rates and one channel count.
    EXPECT_EQ (CountLines (log, "DenoiseInit"), 5);

    // A record whose initialisation failed takes every call without effect.
    Denoise record;
    EXPECT_FALSE (DenoiseInit (&record, 0.0f, 1));
    float buffer[64] = { 0.25f };
    const float* in[1] = { buffer };
    float* out[1] = { buffer };
    DenoiseProcess (&record, in, out, nullptr, 64);
    DenoiseReset (&record);
    DenoiseSetLearnMode (&record, true);
    EXPECT_EQ (DenoiseGetLatency (&record), 0);
    EXPECT_EQ (buffer[0], 0.25f);
    // Called twice because destroying has to leave the record in a state where doing it again has
    // no effect.
    DenoiseDestroy (&record);
    DenoiseDestroy (&record);
    DenoiseDelete (nullptr);
}

TEST (DenoiseLifeCycle, InitInCallerStorageAndDestroyFreeEverything)
{
    // Raw storage owned by the caller. DenoiseDestroy frees what the record holds but not the
    // record, which is why DspFree follows it; DenoiseDelete belongs to modules made by
    // DenoiseCreate.
    Denoise* record = static_cast<Denoise*> (DspMalloc (sizeof (Denoise)));
    ASSERT_TRUE (DenoiseInit (record, 96000.0f, 2));
    EXPECT_EQ (DenoiseGetLatency (record), 1280);
    // Twice the rate doubles the frame to 1024 and the transform to 4096, which has 4096 / 2 + 1
    // bins.
    EXPECT_EQ (record->bins, 2049);
    for (int b = 0; b < kDenoiseBandCount; ++b)
        EXPECT_EQ (DenoiseGetFloor (record, 1, b), kDenoiseFloorNone);
    DenoiseDestroy (record);
    EXPECT_EQ (record->fft, nullptr);
    DspFree (record);
}

namespace
{
// Allocations that LimitedAlloc still grants. It is global because the hook is a plain function
// pointer and cannot carry state.
int gAllocationsLeft = 0;

void* LimitedAlloc (size_t size)
{
    if (gAllocationsLeft <= 0)
        return nullptr;
    --gAllocationsLeft;
    return std::malloc (size);
}
}

TEST (DenoiseLifeCycle, ShortMemoryAtAnyAllocationFailsInit)
{
    const AllocHooks saved = gAllocHooks;
    // A budget far larger than needed, so the first creation succeeds and the amount used up tells
    // how many allocations it makes.
    gAllocationsLeft = 1 << 30;
    gAllocHooks.dspAlloc = LimitedAlloc;
    Denoise* whole = DenoiseCreate (48000.0f, 2);
    const int needed = (1 << 30) - gAllocationsLeft;
    DenoiseDelete (whole);
    ASSERT_NE (whole, nullptr);

    LogCapture log (VM_LOG_ERROR);
    // Each pass lets one more allocation through, so every one of them takes its turn as the first
    // to fail. With 0 allowed the very first fails, with needed - 1 the last.
    for (int allowed = 0; allowed < needed; ++allowed)
    {
        gAllocationsLeft = allowed;
        EXPECT_EQ (DenoiseCreate (48000.0f, 2), nullptr) << allowed;
    }
    // Must be put back before the test ends, as the hooks are shared by the whole program and
    // later tests would run into the used-up budget.
    gAllocHooks = saved;
    // The bound leaves room for one failed attempt without a line from DenoiseInit.
    EXPECT_GE (CountLines (log, "DenoiseInit: out of memory"), needed - 1);
}
