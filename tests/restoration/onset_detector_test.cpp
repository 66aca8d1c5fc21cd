/*
 * Feeds synthetic signals to the onset detector and checks the sample positions it reports. The
 * Detector fixture creates the detector, sets its parameters and registers Record, which appends
 * each reported position to the fixture's own list; Run then cuts a signal into blocks and returns
 * that list. Signals are mostly runs of constant level, so the expected positions follow from
 * adding up run lengths. Some tests also read or set detector fields directly, such as the clock
 * and the channel count.
 */
#include "restoration/OnsetDetector.h"

#include "restoration/tone_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
typedef std::vector<float> Channel;

// Lets the unique_ptr release the detector through its own delete function, also when a failed
// ASSERT leaves the test early.
struct DetectorDeleter
{
    void operator() (OnsetDetector* detector) const { OnsetDetectorDelete (detector); }
};
using DetectorPtr = std::unique_ptr<OnsetDetector, DetectorDeleter>;

struct Onsets
{
    std::vector<uint32_t> positions;
};

// The user pointer must be the Onsets object given at registration; the cast does not check it.
void Record (void* user, uint32_t position)
{
    static_cast<Onsets*> (user)->positions.push_back (position);
}

// The callback holds the address of the onsets member, so a Detector has to stay where it was
// built: after a move, positions would still go to the old object.
struct Detector
{
    explicit Detector (double fs, float onsetDb = OnsetDefaults.onsetDb) : detector (OnsetDetectorCreate ((float) fs))
    {
        EXPECT_NE (detector, nullptr);
        // Room for 64 positions up front keeps Record from allocating, which the allocation test
        // depends on.
        onsets.positions.reserve (64);
        OnsetParams params = OnsetDefaults;
        params.onsetDb = onsetDb;
        OnsetDetectorSetParams (detector.get(), params);
        OnsetDetectorSetCallback (detector.get(), Record, &onsets);
    }

    // Mono input in blocks of the given size.
    const std::vector<uint32_t>& Run (const Channel& x, size_t block = 256)
    {
        // The last block may be shorter: 21500 samples in blocks of 2000 make ten full blocks and
        // one of 1500. Positions add up over repeated calls, as the list is not cleared.
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            const float* in[1] = { x.data() + pos };
            OnsetDetectorProcess (detector.get(), in, (int64_t) std::min (block, x.size() - pos));
        }
        return onsets.positions;
    }

    DetectorPtr detector;
    Onsets onsets;
};

// Runs of constant level: (level, samples) in turn.
Channel Levels (const std::vector<std::pair<float, size_t>>& runs)
{
    Channel x;
    // A run is written level first, but insert takes the count before the value.
    for (const auto& run : runs)
        x.insert (x.end(), run.second, run.first);
    return x;
}
} // namespace

TEST (OnsetDetector, StepAboveTheFloorFiresOnceAtItsFirstSample)
{
    // The step at 1500 falls on the start of a block for size 300, and inside one for 512 (476
    // samples into the third) and 2000. The reported position must not depend on this.
    for (size_t block : { 1u, 300u, 512u, 2000u })
    {
        SCOPED_TRACE (block);
        Detector d (44100.0);
        const Channel x = Levels ({ { 0.0f, 1500 }, { 0.5f, 20000 } });
        EXPECT_EQ (d.Run (x, block), (std::vector<uint32_t> { 1500 }));
        EXPECT_EQ (d.detector->clock, 21500u);
    }
}

// The cases close in on a floor of 0.01 from both sides, and -0.0101 shows that the magnitude
// counts, not the sign.
TEST (OnsetDetector, LevelsAtOrBelowTheFloorNeverFire)
{
    const struct
    {
        float level;
        size_t onsets;
    } cases[] = { { 0.009f, 0 }, { 0.0099f, 0 }, { 0.0101f, 1 }, { -0.0101f, 1 }, { 0.02f, 1 } };
    for (const auto& c : cases)
    {
        Detector d (48000.0);
        EXPECT_EQ (d.Run (Levels ({ { 0.0f, 1000 }, { c.level, 10000 } })).size(), c.onsets) << c.level;
    }
}

// After a drop has released the detector and the smoothed envelope has
// settled, a rise fires when it exceeds the onset threshold.
TEST (OnsetDetector, RiseFiresWhenItExceedsTheOnsetThreshold)
{
    const double fs = 44100.0;
    // Each threshold is tried 1 dB below and 1 dB above.
    const struct
    {
        float thresholdDb;
        float riseDb;
        bool fires;
    } cases[] = {
        { 4.0f, 3.0f, false },   { 4.0f, 5.0f, true },    { 9.0f, 8.0f, false },   { 9.0f, 10.0f, true },
        { 12.0f, 11.0f, false }, { 12.0f, 13.0f, true },  { 40.0f, 39.0f, false }, { 40.0f, 41.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thresholdDb);
        SCOPED_TRACE (c.riseDb);
        Detector d (fs, c.thresholdDb);
        // Twice the floor of 0.01, so the outcome rests on the size of the rise and not on the
        // floor. A rise of 5 dB gives 0.02 * 10^(5/20) = 0.0356.
        const float low = 0.02f;
        const float high = low * (float) std::pow (10.0, c.riseDb / 20.0);
        // Half a second loud, two seconds for release and settling, then the rise. The signal
        // opens at 0.2 without silence, hence the expected onset at 0.
        const Channel x = Levels ({ { 0.2f, 22050 }, { low, 88200 }, { high, 4410 } });
        const std::vector<uint32_t> onsets = d.Run (x);
        ASSERT_GE (onsets.size(), 1u);
        EXPECT_EQ (onsets[0], 0u);
        if (c.fires)
        {
            EXPECT_EQ (onsets, (std::vector<uint32_t> { 0, 22050 + 88200 }));
        }
        else
        {
            EXPECT_EQ (onsets.size(), 1u);
        }
    }
}

// A note that grows while it is still sounding is one onset; after it has
// released, the next note is a new one.
TEST (OnsetDetector, HeldNoteFiresOnceUntilReleased)
{
    const double fs = 48000.0;
    Detector d (fs);
    // 2400 samples hold 50 whole periods of 1000 Hz, so the two copies below join without a break
    // in phase.
    const Channel note = tone::Tones ({ { 1000.0, 1.0 } }, fs, 2400);
    Channel x = Levels ({ { 0.0f, 1000 } });
    // The amplitude grows fourfold, about 12 dB, with no gap in which the detector could release.
    for (float amp : { 0.1f, 0.4f })
        for (float v : note)
            x.push_back (amp * v);
    // One second of silence lets the detector release before the next note.
    x.insert (x.end(), 48000, 0.0f);
    const size_t second = x.size();
    for (float v : note)
        x.push_back (0.3f * v);
    const std::vector<uint32_t> onsets = d.Run (x);
    ASSERT_EQ (onsets.size(), 2u);
    // The first sample of each note above the floor.
    EXPECT_EQ (onsets[0], 1001u);
    // The extra sample fits a sine starting at zero: one sample later it stands at 0.13 of its
    // peak, 0.039 for amplitude 0.3 and 0.013 for 0.1, both above 0.01.
    EXPECT_EQ (onsets[1], second + 1);
}

TEST (OnsetDetector, SeveralChannelsAreSummed)
{
    const struct
    {
        float left;
        float right;
        // No channel passes 0.01 alone. The sum 0.012 does, while 0 and 0.008 do not; an average
        // of 0.006 would miss the first case.
        size_t onsets;
    } cases[] = { { 0.006f, 0.006f, 1 }, { 0.006f, -0.006f, 0 }, { 0.004f, 0.004f, 0 } };
    for (const auto& c : cases)
    {
        Detector d (44100.0);
        // Must match the number of pointers in the input array below.
        d.detector->channels = 2;
        const Channel left = Levels ({ { 0.0f, 600 }, { c.left, 4000 } });
        const Channel right = Levels ({ { 0.0f, 600 }, { c.right, 4000 } });
        const float* in[2] = { left.data(), right.data() };
        OnsetDetectorProcess (d.detector.get(), in, (int64_t) left.size());
        EXPECT_EQ (d.onsets.positions.size(), c.onsets) << c.left << " " << c.right;
        if (c.onsets == 1)
        {
            EXPECT_EQ (d.onsets.positions[0], 600u);
        }
    }
}

TEST (OnsetDetector, ClockWrapsAtThirtyTwoBits)
{
    Detector d (44100.0);
    // 0x100 samples before the wrap. Of the 0x200 silent samples, half run the clock to 0 and half
    // take it on to 0x100, where the step begins.
    d.detector->clock = 0xFFFFFF00u;
    EXPECT_EQ (d.Run (Levels ({ { 0.0f, 0x200 }, { 0.5f, 1000 } })), (std::vector<uint32_t> { 0x100 }));
}

TEST (OnsetDetector, ZeroTimesFollowTheInputWithoutBreaking)
{
    Detector d (44100.0);
    OnsetParams params = OnsetDefaults;
    params.decayTime = 0.0f;
    params.smoothingTime = 0.0f;
    OnsetDetectorSetParams (d.detector.get(), params);
    EXPECT_EQ (d.detector->follower->coef, 0.0);
    // With no smoothing the envelope never stands above itself: no onset,
    // and nothing turns to NaN.
    d.Run (Levels ({ { 0.0f, 500 }, { 0.5f, 500 } }));
    EXPECT_TRUE (d.onsets.positions.empty());
    EXPECT_TRUE (std::isfinite (d.detector->smoothingState[0]));
    EXPECT_TRUE (std::isfinite (d.detector->follower->state));
}

TEST (OnsetDetector, NonFiniteInputDoesNotStopDetection)
{
    Detector d (44100.0);
    Channel x = Levels ({ { 0.0f, 1000 }, { std::numeric_limits<float>::infinity(), 3 }, { 0.0f, 88200 },
                          { 0.3f, 4000 } });
    // The burst becomes infinity, NaN, infinity.
    x[1001] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint32_t> onsets = d.Run (x);
    ASSERT_FALSE (onsets.empty());
    // Only the last onset is pinned down, at 89203; whether the burst itself reports one is left
    // open.
    EXPECT_EQ (onsets.back(), 1000u + 3u + 88200u);
}

TEST (OnsetDetector, ProcessingAllocatesNothing)
{
    Detector d (96000.0, 12.0f);
    const Channel x = tone::Tones ({ { 440.0, 0.5 } }, 96000.0, 96000);
    // Created after the detector and the signal so that their own allocations are not counted; the
    // parameter change below is.
    tone::AllocationWatch watch;
    d.Run (x, 1000);
    OnsetDetectorSetParams (d.detector.get(), OnsetDefaults);
    EXPECT_EQ (watch.Count(), 0);
}
