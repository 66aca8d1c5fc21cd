// The gate's level detector: peak and energy levels of known signals, the
// read window after a signal stops, the half-wave length limit, meters and
// resets.

#include "restoration/GateDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kW = 72;   // 1.5 ms at 48000 Hz

struct DetectorDeleter
{
    void operator() (GateDetector* d) const { GateDetectorDelete (d); }
};
typedef std::unique_ptr<GateDetector, DetectorDeleter> DetectorPtr;

DetectorPtr MakeDetector (int channels, bool energy = false)
{
    DetectorPtr d (GateDetectorCreate (channels, kW));
    if (d && energy)
        GateDetectorSetMode (d.get(), true);
    return d;
}

// Sine whose peaks fall on samples (period a multiple of 4 samples).
std::vector<float> Sine (double amp, int period, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amp * std::sin (2.0 * kPi * (double) i / (double) period));
    return x;
}

std::vector<float> Noise (double amp, int length, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> dist (-amp, amp);
    std::vector<float> x ((size_t) length);
    for (float& v : x)
        v = (float) dist (gen);
    return x;
}

void Feed (GateDetector* d, const std::vector<float>& x)
{
    const float* p = x.data();
    GateDetectorProcess (d, &p, (int64_t) x.size());
}

double Db (double a)
{
    return 20.0 * std::log10 (a);
}
} // namespace

TEST (GateDetector, PeakLevelOfSinesAndConstants)
{
    struct Case
    {
        double amp;
        int period;   // samples; 0 = a constant of value amp
    };
    const Case cases[] = { { 1.0, 48 }, { 0.1, 48 }, { 0.01, 64 }, { 0.5, 480 }, { 0.25, 8 },
                           { 0.25, 0 }, { -0.5, 0 }, { 0.001, 0 } };
    for (const Case& c : cases)
    {
        DetectorPtr d = MakeDetector (1);
        const std::vector<float> x = c.period > 0 ? Sine (c.amp, c.period, 4800)
                                                  : std::vector<float> (4800, (float) c.amp);
        Feed (d.get(), x);
        EXPECT_NEAR (GateDetectorLevel (d.get()), Db (std::fabs (c.amp)), 1e-3) << c.amp << " " << c.period;
    }
}

TEST (GateDetector, EnergyLevelIsTheMeanSquare)
{
    // A sine reads 3.01 dB below its peak, a constant at its own level.
    DetectorPtr sine = MakeDetector (1, true);
    Feed (sine.get(), Sine (1.0, 48, 4800));
    EXPECT_NEAR (GateDetectorLevel (sine.get()), -3.0103, 0.02);

    DetectorPtr quiet = MakeDetector (1, true);
    Feed (quiet.get(), Sine (0.1, 64, 4800));
    EXPECT_NEAR (GateDetectorLevel (quiet.get()), -23.0103, 0.02);

    DetectorPtr constant = MakeDetector (1, true);
    Feed (constant.get(), std::vector<float> (4800, 0.25f));
    EXPECT_NEAR (GateDetectorLevel (constant.get()), Db (0.25), 1e-3);
}

TEST (GateDetector, ChannelsCombineByPeakOrByAverageEnergy)
{
    const std::vector<float> loud = Sine (1.0, 48, 4800);
    const std::vector<float> quiet = Sine (0.1, 48, 4800);
    const std::vector<float> silent (4800, 0.0f);

    for (bool energy : { false, true })
    {
        DetectorPtr d = MakeDetector (2, energy);
        const float* both[2] = { quiet.data(), loud.data() };
        GateDetectorProcess (d.get(), both, 4800);
        // Peak: the louder channel. Energy: the mean square over both.
        const double expected = energy ? 10.0 * std::log10 ((0.5 + 0.005) / 2.0) : 0.0;
        EXPECT_NEAR (GateDetectorLevel (d.get()), expected, 0.03) << energy;

        DetectorPtr half = MakeDetector (2, energy);
        const float* oneSilent[2] = { silent.data(), loud.data() };
        GateDetectorProcess (half.get(), oneSilent, 4800);
        // Energy weighs each channel by the samples its half-waves cover, so
        // the long half-wave of a silent channel pulls the level down further
        // than an even average (-6.02 dB) would.
        if (energy)
            EXPECT_LT (GateDetectorLevel (half.get()), -6.5f);
        else
            EXPECT_NEAR (GateDetectorLevel (half.get()), 0.0, 1e-3);
    }
}

TEST (GateDetector, LevelFallsAboutFourBinsAfterTheSignalStops)
{
    // A 0 dB tone, then noise 80 dB down: the tone's peaks leave the read
    // window once more than four bins of short half-waves have followed.
    for (bool energy : { false, true })
    {
        DetectorPtr d = MakeDetector (1, energy);
        Feed (d.get(), Sine (1.0, 48, 2400));
        const std::vector<float> tail = Noise (1e-4, 2000, 5u);
        int fallAt = -1;
        for (int i = 0; i < (int) tail.size(); ++i)
        {
            const float* p = &tail[(size_t) i];
            GateDetectorProcess (d.get(), &p, 1);
            if (GateDetectorLevel (d.get()) < -60.0f)
            {
                fallAt = i + 1;
                break;
            }
        }
        EXPECT_GE (fallAt, 4 * kW) << energy;
        EXPECT_LE (fallAt, 5 * kW + 4) << energy;
        EXPECT_NEAR (GateDetectorLevel (d.get()), energy ? -84.8 : -80.0, 2.0);
    }
}

TEST (GateDetector, ZerosHoldTheLastHalfWaveUntilTheLengthLimitCutsIt)
{
    // Digital silence extends the last half-wave of the tone; the length limit
    // of 33 bins cuts it, and the level drops once the cut half-wave has left
    // the read window, that is after two cuts.
    DetectorPtr d = MakeDetector (1);
    Feed (d.get(), Sine (0.5, 48, 2400));
    const float zero = 0.0f;
    int fallAt = -1;
    for (int i = 0; i < 200 * kW; ++i)
    {
        const float* p = &zero;
        GateDetectorProcess (d.get(), &p, 1);
        if (GateDetectorLevel (d.get()) == kGateDetectorFloorDb)
        {
            fallAt = i + 1;
            break;
        }
    }
    EXPECT_GT (fallAt, 33 * kW);
    EXPECT_LE (fallAt, 2 * (33 * kW + 1) + 1);
}

// A lone spike in silence is one half-wave that the zeros extend: it is cut
// after 33 bins' worth of samples, the next half-wave of zeros is cut after
// as many again, and only then has the spike left the read window. So the
// level holds 0 dB for exactly 2 (33 W + 1) + 1 samples, for any bin length.
TEST (GateDetector, LongestHalfWaveIsThirtyThreeBins)
{
    for (int w : { 1, 66, kW })
    {
        DetectorPtr d (GateDetectorCreate (1, w));
        ASSERT_NE (d, nullptr);
        const int expectedFall = 2 * (33 * w + 1) + 1;
        int fallAt = -1;
        float levelBefore = kGateDetectorFloorDb;
        for (int i = 0; i < 3 * expectedFall; ++i)
        {
            const float x = i == 0 ? 1.0f : 0.0f;
            const float* p = &x;
            GateDetectorProcess (d.get(), &p, 1);
            const float level = GateDetectorLevel (d.get());
            if (level == kGateDetectorFloorDb)
            {
                fallAt = i + 1;
                break;
            }
            levelBefore = level;
        }
        EXPECT_EQ (fallAt, expectedFall) << "W " << w;
        EXPECT_EQ (levelBefore, 0.0f) << "W " << w;
    }
}

TEST (GateDetector, LevelIsTheSameForAnyBlockSplit)
{
    const std::vector<float> x = [] {
        std::vector<float> s = Sine (0.8, 48, 3000);
        const std::vector<float> n = Noise (0.01, 3000, 9u);
        s.insert (s.end(), n.begin(), n.end());
        const std::vector<float> dc (2000, 0.3f);
        s.insert (s.end(), dc.begin(), dc.end());
        return s;
    }();

    for (bool energy : { false, true })
    {
        // Levels read every 72 samples, fed whole between reads or in pieces.
        std::vector<float> reference;
        std::vector<float> split;
        DetectorPtr a = MakeDetector (1, energy);
        DetectorPtr b = MakeDetector (1, energy);
        std::mt19937 gen (3u);
        for (size_t pos = 0; pos + kW <= x.size(); pos += kW)
        {
            const float* p = x.data() + pos;
            GateDetectorProcess (a.get(), &p, kW);
            reference.push_back (GateDetectorLevel (a.get()));

            int done = 0;
            while (done < kW)
            {
                const int piece = std::min (kW - done, (int) (gen() % 30));
                const float* q = x.data() + pos + (size_t) done;
                GateDetectorProcess (b.get(), &q, piece);
                done += piece;
            }
            split.push_back (GateDetectorLevel (b.get()));
        }
        EXPECT_EQ (reference, split) << energy;
    }
}

TEST (GateDetector, MetersTakeTheRangeOfLevelsReadAndReset)
{
    DetectorPtr d = MakeDetector (1);
    EXPECT_FALSE (GateDetectorTakeValid (d.get()));

    const std::vector<float> loud = Sine (0.5, 48, 1000);
    const std::vector<float> quiet = Sine (0.01, 48, 1000);
    Feed (d.get(), loud);
    GateDetectorLevel (d.get());
    Feed (d.get(), quiet);
    GateDetectorLevel (d.get());

    EXPECT_TRUE (GateDetectorTakeValid (d.get()));
    EXPECT_NEAR (GateDetectorTakeMax (d.get()), Db (0.5), 1e-3);
    EXPECT_NEAR (GateDetectorTakeMin (d.get()), Db (0.01), 1e-3);
    // Taken again with nothing processed in between: the reset values.
    EXPECT_FALSE (GateDetectorTakeValid (d.get()));
    EXPECT_EQ (GateDetectorTakeMax (d.get()), -144.0f);
    EXPECT_EQ (GateDetectorTakeMin (d.get()), 0.0f);

    // Silence reads -144 and leaves the lowest level alone.
    DetectorPtr s = MakeDetector (1);
    Feed (s.get(), std::vector<float> (1000, 0.0f));
    EXPECT_EQ (GateDetectorLevel (s.get()), -144.0f);
    EXPECT_EQ (GateDetectorTakeMin (s.get()), 0.0f);
    EXPECT_EQ (GateDetectorTakeMax (s.get()), -144.0f);
}

TEST (GateDetector, ResetAndModeChangeStartFromSilence)
{
    for (bool energy : { false, true })
    {
        DetectorPtr d = MakeDetector (1, energy);
        Feed (d.get(), std::vector<float> (3000, 0.5f));   // one long open half-wave
        GateDetectorReset (d.get());
        EXPECT_EQ (GateDetectorLevel (d.get()), -144.0f);
        EXPECT_EQ (GateDetectorTakeMax (d.get()), -144.0f);
        // The sample count stays.
        EXPECT_TRUE (GateDetectorTakeValid (d.get()));

        // The first samples after the reset are measured on their own, with
        // no length left from before.
        Feed (d.get(), std::vector<float> (10, 0.1f));
        EXPECT_NEAR (GateDetectorLevel (d.get()), Db (0.1), 1e-3) << energy;

        GateDetectorSetMode (d.get(), ! energy);
        EXPECT_EQ (GateDetectorLevel (d.get()), -144.0f);
        Feed (d.get(), Sine (1.0, 48, 960));
        EXPECT_NEAR (GateDetectorLevel (d.get()), energy ? 0.0 : -3.0103, 0.02);
    }
}

TEST (GateDetector, EmptyBlockChangesNothing)
{
    // One long negative half-wave with a loud start. An empty call in it must
    // not split it: split, the loud part would leave the read window once the
    // quiet rest is cut by the length limit.
    std::vector<float> x (2600, -0.1f);
    for (int i = 0; i < 100; ++i)
        x[(size_t) i] = -0.9f;
    DetectorPtr whole = MakeDetector (1);
    DetectorPtr gapped = MakeDetector (1);
    Feed (whole.get(), x);
    const float* p = x.data();
    GateDetectorProcess (gapped.get(), &p, 100);
    GateDetectorProcess (gapped.get(), &p, 0);
    p += 100;
    GateDetectorProcess (gapped.get(), &p, 2500);
    EXPECT_NEAR (GateDetectorLevel (whole.get()), Db (0.9), 1e-3);
    EXPECT_EQ (GateDetectorLevel (whole.get()), GateDetectorLevel (gapped.get()));
}
