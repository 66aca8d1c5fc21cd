#include "restoration/DeBuzzFx.h"

#include "restoration/tone_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using tone::Component;

// A comb as the hum and buzz module drives one: values posted to its cells
// and taken at its next block.
std::unique_ptr<DeBuzzFx> MakeComb (double fs, int mode, float freq, float width, float bypass = 0.0f,
                                    int channels = 1)
{
    auto fx = std::make_unique<DeBuzzFx> ((float) fs, channels, mode);
    FxParamPost (&fx->frequencyParam, freq);
    FxParamPost (&fx->widthParam, width);
    FxParamPost (&fx->bypassParam, bypass);
    return fx;
}

// Mono samples [from, to) through DoProcess in host blocks of the given size.
void Drive (DeBuzzFx& fx, const std::vector<float>& x, std::vector<float>& y, size_t from, size_t to,
            size_t block)
{
    for (size_t pos = from; pos < to; pos += block)
    {
        const size_t n = std::min (block, to - pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        fx.DoProcess (in, out, (int64_t) n);
    }
}

std::vector<float> DriveAll (DeBuzzFx& fx, const std::vector<float>& x, size_t block = 512)
{
    std::vector<float> y (x.size());
    Drive (fx, x, y, 0, x.size(), block);
    return y;
}

// A tone of k / 2 cycles per period of `period` samples, exactly periodic.
std::vector<float> PeriodicTones (const std::vector<int>& halfCycles, int period, double amp, size_t n)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        // Over two periods every half-cycle count makes whole cycles.
        const double phase = (double) (i % (size_t) (2 * period)) / (2.0 * period);
        double v = 0.0;
        for (int h : halfCycles)
            v += amp * std::sin (2.0 * tone::kPi * h * phase);
        x[i] = (float) v;
    }
    return x;
}
}

struct RingCase
{
    double fs;
    int ringSize;
    int maxPeriod;
};

class DeBuzzRing : public ::testing::TestWithParam<RingCase>
{
};

TEST_P (DeBuzzRing, SizedForTwentyHertz)
{
    const RingCase c = GetParam();
    DeBuzzFx fx ((float) c.fs, 1, DEBUZZ_REMOVAL);
    EXPECT_EQ (fx.GetRingSize(), c.ringSize);
    EXPECT_EQ (fx.GetMaxPeriod(), c.maxPeriod);
}

INSTANTIATE_TEST_SUITE_P (Rates, DeBuzzRing,
                          ::testing::Values (RingCase { 8000.0, 512, 400 }, RingCase { 11025.0, 1024, 551 },
                                             RingCase { 44100.0, 4096, 2205 }, RingCase { 48000.0, 4096, 2400 },
                                             RingCase { 96000.0, 8192, 4800 }, RingCase { 192000.0, 16384, 9600 }));

// At every rate up to 192000 Hz the ring holds the rounded period of 20 Hz,
// also where rounding up crosses a power of two.
TEST (DeBuzzFx, RingHoldsTheLongestPeriodAtEveryRate)
{
    std::vector<double> rates = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
    for (int size = 512; size <= 8192; size *= 2)
        for (int d = -20; d <= 20; ++d)
            rates.push_back (20.0 * size + d);

    for (double fs : rates)
    {
        auto fx = MakeComb (fs, DEBUZZ_REMOVAL, 20.0f, 10.0f);
        std::vector<float> buffer (16, 0.0f);
        Drive (*fx, buffer, buffer, 0, buffer.size(), 16);
        const int expected = (int) ((double) ((float) fs / 20.0f) + 0.5);
        EXPECT_EQ (fx->GetPeriod(), expected) << fs;
        EXPECT_LE (fx->GetPeriod(), fx->GetRingSize()) << fs;
    }

    // 20490 Hz: the period of 20 Hz is 1025 samples, one more than 1024.
    const double fs = 20490.0;
    const int period = 1025;
    const std::vector<float> x = PeriodicTones ({ 2, 4, 6, 3, 5 }, period, 0.1, 40 * period);
    auto fx = MakeComb (fs, DEBUZZ_REMOVAL, 20.0f, 10.0f);
    const std::vector<float> y = DriveAll (*fx, x);
    const size_t from = 20 * period, count = 20 * period;
    for (int teeth : { 1, 2, 3 })
        EXPECT_LT (tone::GainDb (x, y, from, count, teeth * fs / period, fs), -100.0) << "tooth " << teeth;
    for (double halfway : { 1.5, 2.5 })
        EXPECT_NEAR (tone::GainDb (x, y, from, count, halfway * fs / period, fs), 0.0, 0.01) << halfway;
}

struct PeriodCase
{
    double fs;
    float freq;
    int period;
};

class DeBuzzPeriod : public ::testing::TestWithParam<PeriodCase>
{
};

TEST_P (DeBuzzPeriod, RoundedSamplesPerCycle)
{
    const PeriodCase c = GetParam();
    auto fx = MakeComb (c.fs, DEBUZZ_REMOVAL, c.freq, 40.0f);
    std::vector<float> buffer (64, 0.0f);
    Drive (*fx, buffer, buffer, 0, buffer.size(), 64);
    EXPECT_EQ (fx->GetPeriod(), c.period);
}

INSTANTIATE_TEST_SUITE_P (Mains, DeBuzzPeriod,
                          ::testing::Values (PeriodCase { 48000.0, 60.0f, 800 }, PeriodCase { 44100.0, 60.0f, 735 },
                                             PeriodCase { 48000.0, 50.0f, 960 }, PeriodCase { 44100.0, 50.0f, 882 }));

// The gains for the effect's own defaults (60 Hz, 10 Hz) and for the 40 Hz
// width that the hum and buzz module posts, at 48000 Hz.
TEST (DeBuzzFx, GainsForTheDefaultsAndTheModuleWidth)
{
    DeBuzzFx removal (48000.0f, 1, DEBUZZ_REMOVAL);
    DeBuzzFx extraction (48000.0f, 1, DEBUZZ_EXTRACTION);
    DeBuzzGains r = DeBuzzCoeffs (&removal);
    DeBuzzGains e = DeBuzzCoeffs (&extraction);
    EXPECT_NEAR (r.g, 0.5923, 1e-4);
    EXPECT_EQ (r.b, -1.0f);
    EXPECT_NEAR (r.a, 0.7961, 1e-4);
    EXPECT_NEAR (e.g, 0.5923, 1e-4);
    EXPECT_EQ (e.b, 1.0f);
    EXPECT_NEAR (e.a, 0.2039, 1e-4);

    FxParamSetNow (&removal.widthParam, 40.0f);
    FxParamSetNow (&extraction.widthParam, 40.0f);
    r = DeBuzzCoeffs (&removal);
    e = DeBuzzCoeffs (&extraction);
    EXPECT_NEAR (r.g, 0.1228, 1e-4);
    EXPECT_NEAR (r.a, 0.5614, 1e-4);
    EXPECT_NEAR (e.a, 0.4386, 1e-4);
    EXPECT_FLOAT_EQ (r.a + e.a, 1.0f);
}

struct CombCase
{
    double fs;
    float freq;
    float width;
};

class DeBuzzTeeth : public ::testing::TestWithParam<CombCase>
{
};

// The remover's teeth at multiples of the buzz frequency are at least 100 dB
// down once settled, and half-way between them it passes at 0 dB. The
// extractor is its mirror: the teeth at 0 dB, nothing of the program between.
TEST_P (DeBuzzTeeth, NotchesAtMultiplesUnityBetween)
{
    const CombCase c = GetParam();
    const int period = (int) std::lround (c.fs / c.freq);
    const std::vector<int> teeth = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 37 };
    const std::vector<int> halfways = { 0, 1, 2, 4, 9, 36 };
    std::vector<int> halfCycles;
    for (int k : teeth)
        halfCycles.push_back (2 * k);
    for (int k : halfways)
        halfCycles.push_back (2 * k + 1);
    const std::vector<float> x = PeriodicTones (halfCycles, period, 0.04, (size_t) (1.2 * c.fs));
    const size_t count = (size_t) (2 * period) * (size_t) (0.2 * c.freq);
    const size_t from = x.size() - count;

    for (int mode : { DEBUZZ_REMOVAL, DEBUZZ_EXTRACTION })
    {
        auto fx = MakeComb (c.fs, mode, c.freq, c.width);
        const std::vector<float> y = DriveAll (*fx, x);
        for (int k : teeth)
        {
            const double db = tone::GainDb (x, y, from, count, k * c.freq, c.fs);
            if (mode == DEBUZZ_REMOVAL)
                EXPECT_LT (db, -100.0) << "tooth " << k;
            else
                EXPECT_NEAR (db, 0.0, 0.01) << "tooth " << k;
        }
        for (int k : halfways)
        {
            const double db = tone::GainDb (x, y, from, count, (k + 0.5) * c.freq, c.fs);
            if (mode == DEBUZZ_REMOVAL)
                EXPECT_NEAR (db, 0.0, 0.01) << "half-way " << k;
            else
                EXPECT_LT (db, -100.0) << "half-way " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndWidths, DeBuzzTeeth,
                          ::testing::Values (CombCase { 44100.0, 50.0f, 40.0f }, CombCase { 44100.0, 60.0f, 10.0f },
                                             CombCase { 48000.0, 50.0f, 10.0f }, CombCase { 48000.0, 60.0f, 40.0f },
                                             CombCase { 96000.0, 50.0f, 40.0f }, CombCase { 96000.0, 60.0f, 100.0f },
                                             CombCase { 48000.0, 200.0f, 10.0f }));

// Bypassed, the remover passes its input bit for bit and the extractor gives
// exact silence: from the start, and after the glide into bypass.
TEST (DeBuzzFx, BypassedIsExact)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Noise (24000, 0.8, 21);
    for (int mode : { DEBUZZ_REMOVAL, DEBUZZ_EXTRACTION })
    {
        auto fresh = MakeComb (fs, mode, 60.0f, 40.0f, 1.0f);
        const std::vector<float> y = DriveAll (*fresh, x, 333);
        if (mode == DEBUZZ_REMOVAL)
            EXPECT_EQ (y, x);
        else
            EXPECT_EQ (y, std::vector<float> (x.size(), 0.0f));

        auto running = MakeComb (fs, mode, 60.0f, 40.0f);
        std::vector<float> z (x.size());
        Drive (*running, x, z, 0, 10000, 256);
        FxParamPost (&running->bypassParam, 1.0f);
        Drive (*running, x, z, 10000, x.size(), 256);
        const size_t settled = 10000 + 480;
        for (size_t i = settled; i < x.size(); ++i)
        {
            ASSERT_EQ (z[i], mode == DEBUZZ_REMOVAL ? x[i] : 0.0f) << "mode " << mode << " sample " << i;
        }
        EXPECT_TRUE (running->IsBypassed());
    }
}

// Whatever the remover takes out, the extractor delivers: their sum is the
// input, before and after changes of frequency and width have settled.
TEST (DeBuzzFx, RemoverPlusExtractorIsTheInput)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Noise (48000, 0.5, 4);
    auto remover = MakeComb (fs, DEBUZZ_REMOVAL, 60.0f, 40.0f);
    auto extractor = MakeComb (fs, DEBUZZ_EXTRACTION, 60.0f, 40.0f);
    std::vector<float> r (x.size()), e (x.size());
    const size_t marks[] = { 0, 12000, 24000, x.size() };
    for (int s = 0; s < 3; ++s)
    {
        if (s == 1)
        {
            FxParamPost (&remover->frequencyParam, 50.0f);
            FxParamPost (&extractor->frequencyParam, 50.0f);
        }
        if (s == 2)
        {
            FxParamPost (&remover->widthParam, 15.0f);
            FxParamPost (&extractor->widthParam, 15.0f);
        }
        Drive (*remover, x, r, marks[s], marks[s + 1], 512);
        Drive (*extractor, x, e, marks[s], marks[s + 1], 512);

        const size_t settled = s == 0 ? 0 : marks[s] + 2 * 480;
        double worst = 0.0;
        for (size_t i = settled; i < marks[s + 1]; ++i)
            worst = std::fmax (worst, std::fabs ((double) r[i] + (double) e[i] - (double) x[i]));
        EXPECT_LT (worst, 1e-6) << "span " << s;
    }
}

// Switching buzz removal off and on again never brings back audio from
// before: the comb starts from empty rings.
TEST (DeBuzzFx, NoReplayAfterBypassOffAndOn)
{
    const double fs = 48000.0;
    const size_t n = 48000;
    std::vector<float> x = tone::Noise (n, 0.5, 8);
    std::fill (x.begin() + 16000, x.end(), 0.0f);

    for (int mode : { DEBUZZ_REMOVAL, DEBUZZ_EXTRACTION })
        for (bool retuneWhileBypassed : { false, true })
        {
            auto fx = MakeComb (fs, mode, 60.0f, 40.0f);
            std::vector<float> y (n);
            Drive (*fx, x, y, 0, 16000, 256);
            FxParamPost (&fx->bypassParam, 1.0f);
            Drive (*fx, x, y, 16000, 24000, 256);
            if (retuneWhileBypassed)
            {
                FxParamPost (&fx->frequencyParam, 50.0f);
                Drive (*fx, x, y, 24000, 28000, 256);
            }
            FxParamPost (&fx->bypassParam, 0.0f);
            const size_t switchedOn = retuneWhileBypassed ? 28000 : 24000;
            Drive (*fx, x, y, switchedOn, n, 256);

            double largest = 0.0;
            for (size_t i = 16000 + 480; i < n; ++i)
                largest = std::fmax (largest, std::fabs ((double) y[i]));
            EXPECT_EQ (largest, 0.0) << "mode " << mode << ", retune " << retuneWhileBypassed;
        }
}

// After a change of buzz frequency the notches are as wide as a comb set up
// at that frequency from the start: the gains follow the new period.
TEST (DeBuzzFx, FrequencyChangeKeepsTheNotchWidth)
{
    const double fs = 48000.0;
    const std::vector<Component> probe = { { 130.0, 0.2 }, { 150.0, 0.2 }, { 275.0, 0.2 } };
    const std::vector<float> x = tone::Tones (probe, fs, 48000);

    for (int mode : { DEBUZZ_REMOVAL, DEBUZZ_EXTRACTION })
        for (bool bypassedDuringChange : { false, true })
        {
            auto moved = MakeComb (fs, mode, 60.0f, 40.0f, bypassedDuringChange ? 1.0f : 0.0f);
            std::vector<float> y (x.size());
            Drive (*moved, x, y, 0, 4800, 480);
            FxParamPost (&moved->frequencyParam, 120.0f);
            Drive (*moved, x, y, 4800, 9600, 480);
            FxParamPost (&moved->bypassParam, 0.0f);
            Drive (*moved, x, y, 9600, x.size(), 480);

            auto fresh = MakeComb (fs, mode, 120.0f, 40.0f);
            const std::vector<float> z = DriveAll (*fresh, x, 480);

            EXPECT_EQ (moved->GetPeriod(), 400);
            EXPECT_EQ (moved->GetGains().g, fresh->GetGains().g);
            EXPECT_EQ (moved->GetGains().a, fresh->GetGains().a);
            for (const Component& p : probe)
                EXPECT_NEAR (tone::GainDb (x, y, 24000, 24000, p.freq, fs), tone::GainDb (x, z, 24000, 24000, p.freq, fs),
                             1e-3)
                    << "mode " << mode << ", bypassed " << bypassedDuringChange << ", " << p.freq << " Hz";
        }
}

// A frequency change while running fades the comb out and back in over two
// segments; at the retune the output is the plain a x. Before the first
// block the new period applies at once.
TEST (DeBuzzFx, FrequencyChangeFadesOutRetunesFadesIn)
{
    const double fs = 48000.0;
    const int64_t length = 480;
    const std::vector<float> x = tone::Noise (12000, 0.5, 31);
    auto fx = MakeComb (fs, DEBUZZ_REMOVAL, 60.0f, 40.0f);
    std::vector<float> y (x.size());
    Drive (*fx, x, y, 0, 4000, 500);
    const float a = fx->GetGains().a;

    FxParamPost (&fx->frequencyParam, 50.0f);
    Drive (*fx, x, y, 4000, 4000 + length, 1);
    EXPECT_EQ (fx->GetPeriod(), 800);
    EXPECT_EQ (fx->GetGains().g, 0.0f);
    Drive (*fx, x, y, 4000 + length, 4000 + length + 1, 1);
    EXPECT_EQ (fx->GetPeriod(), 960);
    EXPECT_EQ (y[4000 + length], a * x[4000 + length]);
    Drive (*fx, x, y, 4000 + length + 1, 4000 + 2 * length, 1);
    EXPECT_TRUE (fx->ReadyForParamChange());
    Drive (*fx, x, y, 4000 + 2 * length, x.size(), 500);

    auto fresh = std::make_unique<DeBuzzFx> ((float) fs, 1, DEBUZZ_REMOVAL);
    FxParamPost (&fresh->frequencyParam, 50.0f);
    std::vector<float> one (1, 0.0f);
    Drive (*fresh, one, one, 0, 1, 1);
    EXPECT_EQ (fresh->GetPeriod(), 960);
}

// With a zero segment length every change applies at once instead of being
// lost to steps that never run.
TEST (DeBuzzFx, ZeroInterpolationLengthAppliesAtOnce)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Tones ({ { 120.0, 0.3 }, { 240.0, 0.3 } }, fs, 48000);
    auto fx = MakeComb (fs, DEBUZZ_REMOVAL, 60.0f, 10.0f);
    std::vector<float> y (x.size());
    Drive (*fx, x, y, 0, 2400, 480);
    fx->SetInterpLength (0);

    FxParamPost (&fx->widthParam, 40.0f);
    Drive (*fx, x, y, 2400, 2880, 480);
    auto reference = MakeComb (fs, DEBUZZ_REMOVAL, 60.0f, 40.0f);
    std::vector<float> one (1, 0.0f);
    Drive (*reference, one, one, 0, 1, 1);
    EXPECT_EQ (fx->GetGains().g, reference->GetGains().g);

    FxParamPost (&fx->frequencyParam, 120.0f);
    Drive (*fx, x, y, 2880, 3360, 480);
    EXPECT_EQ (fx->GetPeriod(), 400);
    reference = MakeComb (fs, DEBUZZ_REMOVAL, 120.0f, 40.0f);
    Drive (*reference, one, one, 0, 1, 1);
    EXPECT_EQ (fx->GetGains().g, reference->GetGains().g);
    EXPECT_EQ (fx->GetGains().a, reference->GetGains().a);

    FxParamPost (&fx->bypassParam, 1.0f);
    Drive (*fx, x, y, 3360, 3840, 480);
    EXPECT_TRUE (fx->IsBypassed());
    FxParamPost (&fx->bypassParam, 0.0f);
    Drive (*fx, x, y, 3840, x.size(), 480);
    EXPECT_FALSE (fx->IsBypassed());

    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_LT (tone::GainDb (x, y, 24000, 24000, 120.0, fs), -100.0);
    EXPECT_LT (tone::GainDb (x, y, 24000, 24000, 240.0, fs), -100.0);
}

// Reset in the middle of a change lands on the new setting: the comb is not
// left faded out or half-way to its new width.
TEST (DeBuzzFx, ResetDuringAChangeLandsOnTheNewSetting)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Noise (4000, 0.5, 13);
    for (int change = 0; change < 2; ++change)
    {
        auto fx = MakeComb (fs, DEBUZZ_REMOVAL, 60.0f, 40.0f);
        std::vector<float> y (x.size());
        Drive (*fx, x, y, 0, 2000, 500);
        FxParamPost (change == 0 ? &fx->frequencyParam : &fx->widthParam, change == 0 ? 50.0f : 20.0f);
        Drive (*fx, x, y, 2000, 2100, 100);
        fx->Reset();

        auto fresh = MakeComb (fs, DEBUZZ_REMOVAL, change == 0 ? 50.0f : 60.0f, change == 0 ? 40.0f : 20.0f);
        Drive (*fresh, x, y, 0, 1, 1);
        EXPECT_EQ (fx->GetPeriod(), fresh->GetPeriod()) << change;
        EXPECT_EQ (fx->GetGains().g, fresh->GetGains().g) << change;
        EXPECT_EQ (fx->GetGains().b, fresh->GetGains().b) << change;
        EXPECT_EQ (fx->GetGains().a, fresh->GetGains().a) << change;
    }
}

// ClearState empties the comb's memory and keeps its tuning.
TEST (DeBuzzFx, ClearStateSilencesMemoryKeepsTuning)
{
    const double fs = 44100.0;
    std::vector<float> x = tone::Noise (8000, 0.5, 17);
    std::fill (x.begin() + 4000, x.end(), 0.0f);
    auto fx = MakeComb (fs, DEBUZZ_REMOVAL, 50.0f, 40.0f);
    std::vector<float> y (x.size());
    Drive (*fx, x, y, 0, 4000, 256);
    fx->ClearState();
    Drive (*fx, x, y, 4000, x.size(), 256);
    EXPECT_EQ (std::vector<float> (y.begin() + 4000, y.end()), std::vector<float> (4000, 0.0f));
    EXPECT_EQ (fx->GetPeriod(), 882);
}

// Two channels are two independent mono combs.
TEST (DeBuzzFx, StereoChannelsAreIndependent)
{
    const double fs = 48000.0;
    const std::vector<float> left = tone::Noise (20000, 0.5, 1);
    const std::vector<float> right = tone::Noise (20000, 0.5, 2);
    auto stereo = MakeComb (fs, DEBUZZ_REMOVAL, 60.0f, 40.0f, 0.0f, 2);
    std::vector<float> l (left.size()), r (right.size());
    for (size_t pos = 0; pos < left.size(); pos += 1000)
    {
        if (pos == 10000)
            FxParamPost (&stereo->frequencyParam, 50.0f);
        const float* in[2] = { left.data() + pos, right.data() + pos };
        float* out[2] = { l.data() + pos, r.data() + pos };
        stereo->DoProcess (in, out, 1000);
    }
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& x = c == 0 ? left : right;
        auto mono = MakeComb (fs, DEBUZZ_REMOVAL, 60.0f, 40.0f);
        std::vector<float> y (x.size());
        Drive (*mono, x, y, 0, 10000, 1000);
        FxParamPost (&mono->frequencyParam, 50.0f);
        Drive (*mono, x, y, 10000, x.size(), 1000);
        EXPECT_EQ (y, c == 0 ? l : r) << "channel " << c;
    }
}

namespace
{
// Values posted at fixed sample positions, each span fed in host blocks of
// the given size; the spans are longer than any change, as host blocks are.
void RunSchedule (DeBuzzFx& comb, const std::vector<float>& x, std::vector<float>& y, size_t block)
{
    DeBuzzFx* fx = &comb;
    const size_t marks[] = { 0, 3000, 6000, 9000, 12000, 15000, 18000, x.size() };
    for (int s = 0; s + 1 < (int) (sizeof (marks) / sizeof (marks[0])); ++s)
    {
        switch (s)
        {
            case 1: FxParamPost (&fx->bypassParam, 0.0f); break;
            case 2: FxParamPost (&fx->frequencyParam, 50.0f); break;
            case 3: FxParamPost (&fx->widthParam, 15.0f); break;
            case 4: FxParamPost (&fx->bypassParam, 1.0f); break;
            case 5: FxParamPost (&fx->frequencyParam, 200.0f); break;
            case 6: FxParamPost (&fx->bypassParam, 0.0f); break;
            default: break;
        }
        Drive (*fx, x, y, marks[s], marks[s + 1], block);
    }
}

std::vector<float> RunScheduled (int mode, const std::vector<float>& x, size_t block)
{
    auto fx = MakeComb (48000.0, mode, 60.0f, 40.0f, 1.0f);
    std::vector<float> y (x.size());
    RunSchedule (*fx, x, y, block);
    return y;
}
}

// Driven through DoProcess, the output does not depend on the host's blocks.
TEST (DeBuzzFx, OutputIndependentOfHostBlocks)
{
    const std::vector<float> x = tone::Noise (24000, 0.5, 6);
    for (int mode : { DEBUZZ_REMOVAL, DEBUZZ_EXTRACTION })
    {
        const std::vector<float> reference = RunScheduled (mode, x, 4096);
        for (size_t block : { (size_t) 1, (size_t) 37, (size_t) 256 })
            EXPECT_EQ (RunScheduled (mode, x, block), reference) << "mode " << mode << " block " << block;
    }
}

// Changes of bypass, frequency and width glide: no step larger than the
// program could make, with a quarter of margin for the swell of up to a tenth
// that the linear gain glide gives a tone half-way between the teeth. The
// same changes made at once do click.
TEST (DeBuzzFx, ChangesDoNotClick)
{
    const double fs = 48000.0;
    const std::vector<Component> program = { { 90.0, 0.5 } };
    const std::vector<float> x = tone::Tones (program, fs, 24000);
    const double bound = 1.25 * tone::SineStepBound (program, fs);
    for (int mode : { DEBUZZ_REMOVAL, DEBUZZ_EXTRACTION })
    {
        EXPECT_LT (tone::MaxStep (RunScheduled (mode, x, 256), 1), bound) << "mode " << mode;

        auto abrupt = MakeComb (fs, mode, 60.0f, 40.0f, 1.0f);
        std::vector<float> y (x.size());
        Drive (*abrupt, x, y, 0, 256, 256);
        abrupt->SetInterpLength (0);
        RunSchedule (*abrupt, x, y, 256);
        EXPECT_GT (tone::MaxStep (y, 1), 2.0 * bound) << "mode " << mode;
    }
}

TEST (DeBuzzFx, ProcessingAllocatesNothing)
{
    const std::vector<float> x = tone::Noise (24000, 0.5, 19);
    for (int mode : { DEBUZZ_REMOVAL, DEBUZZ_EXTRACTION })
    {
        auto fx = MakeComb (48000.0, mode, 60.0f, 40.0f, 1.0f);
        std::vector<float> y (x.size());
        tone::AllocationWatch watch;
        RunSchedule (*fx, x, y, 700);
        fx->Reset();
        Drive (*fx, x, y, 0, x.size(), 1024);
        EXPECT_EQ (watch.Count(), 0) << "mode " << mode;
    }
}
