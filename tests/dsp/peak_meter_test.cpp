/*
 * Checks a peak meter that blocks of samples raise and reads set back to zero. Most tests send
 * buffers through update, then take the peak of one channel or the maximum over the channels;
 * since both kinds of read consume the peak, their order within a test matters. A separate flag
 * tells whether samples have arrived since it was last taken. The final test updates and takes on
 * two threads at once.
 */
#include "dsp/PeakMeter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// The samples are not const because the meter may rewrite them. The first channel's length is used
// for all, so chans must not be empty and no other channel may be shorter.
void update (PeakMeter& meter, std::vector<std::vector<float>>& chans)
{
    std::vector<float*> ptrs;
    for (auto& c : chans)
        ptrs.push_back (c.data());
    PeakMeterUpdate (&meter, ptrs.data(), (int) chans[0].size());
}
} // namespace

TEST (PeakMeter, CreateStartsAtZeroAndCutsChannelsToEight)
{
    PeakMeter* meter = PeakMeterCreate (12);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->channels, 8);
    EXPECT_EQ (PeakMeterTakeMax (meter), 0.0f);
    EXPECT_FALSE (PeakMeterTakeUpdated (meter));
    PeakMeterDestroy (meter);
}

TEST (PeakMeter, NegativePeakRaisesMagnitude)
{
    PeakMeter meter;
    PeakMeterInit (&meter, 1);
    std::vector<std::vector<float>> chans = { { 0.1f, -0.5f, 0.25f } };
    update (meter, chans);
    EXPECT_EQ (PeakMeterTake (&meter, 0), 0.5f);
    // The take above reset the peak.
    EXPECT_EQ (PeakMeterTake (&meter, 0), 0.0f);
}

TEST (PeakMeter, TinySamplesAreFlushedButStillCount)
{
    PeakMeter meter;
    PeakMeterInit (&meter, 1);
    // Brackets the flush limit: magnitudes up to 3e-11 become zero, while 1e-10 and above stay.
    std::vector<std::vector<float>> chans = { { 1e-11f, -3e-11f, 2e-10f, -1e-10f } };
    update (meter, chans);
    EXPECT_THAT (chans[0], ::testing::ElementsAre (0.0f, 0.0f, 2e-10f, -1e-10f));
    EXPECT_EQ (PeakMeterTake (&meter, 0), 2e-10f);

    std::vector<std::vector<float>> tiny = { { 1e-11f, -3e-11f } };
    update (meter, tiny);
    // The peak is 3e-11 although samples this small are flushed, so it has to come from the values
    // before flushing.
    EXPECT_EQ (PeakMeterTake (&meter, 0), 3e-11f);
}

TEST (PeakMeter, NonFiniteSamplesPassButRaiseNoPeak)
{
    // An infinite peak would stay on a peak-hold display for good.
    PeakMeter meter;
    PeakMeterInit (&meter, 1);
    const float inf = std::numeric_limits<float>::infinity();
    // The largest finite magnitude comes last, which shows that a NaN or infinity before it does
    // not spoil the search.
    std::vector<std::vector<float>> chans = { { 0.25f, inf, -inf, std::nanf (""), -0.5f } };
    update (meter, chans);
    EXPECT_EQ (PeakMeterTake (&meter, 0), 0.5f);
    EXPECT_EQ (chans[0][1], inf);
    EXPECT_EQ (chans[0][2], -inf);
    EXPECT_TRUE (std::isnan (chans[0][3]));
}

TEST (PeakMeter, PeakHoldsAcrossBlocksUntilTaken)
{
    PeakMeter meter;
    PeakMeterInit (&meter, 2);
    std::vector<std::vector<float>> a = { { 0.3f }, { -0.2f } };
    std::vector<std::vector<float>> b = { { 0.1f }, { 0.9f } };
    update (meter, a);
    update (meter, b);
    EXPECT_EQ (PeakMeterTake (&meter, 0), 0.3f);
    // Channel 0 was just taken, so the maximum comes from channel 1's second block. Taking it also
    // resets that channel, as the next line checks.
    EXPECT_EQ (PeakMeterTakeMax (&meter), 0.9f);
    EXPECT_EQ (PeakMeterTake (&meter, 1), 0.0f);
}

TEST (PeakMeter, TakeMaxOfSilenceIsZeroAndLeavesZero)
{
    PeakMeter meter;
    PeakMeterInit (&meter, 3);
    EXPECT_EQ (PeakMeterTakeMax (&meter), 0.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (PeakMeterTake (&meter, c), 0.0f);
}

TEST (PeakMeter, ClearAndOutOfRangeChannel)
{
    PeakMeter meter;
    PeakMeterInit (&meter, 1);
    std::vector<std::vector<float>> a = { { 0.7f } };
    update (meter, a);
    EXPECT_EQ (PeakMeterTake (&meter, -1), 0.0f);
    EXPECT_EQ (PeakMeterTake (&meter, 8), 0.0f);
    // Nothing has taken channel 0's 0.7 yet, so the zero below is the work of the clear.
    PeakMeterClear (&meter);
    EXPECT_EQ (PeakMeterTake (&meter, 0), 0.0f);
}

TEST (PeakMeter, TakeUpdatedReportsOnlyNewSamples)
{
    PeakMeter meter;
    PeakMeterInit (&meter, 1);
    EXPECT_FALSE (PeakMeterTakeUpdated (&meter));
    // Silence raises no peak but still counts as new samples, so the flag cannot be derived from
    // the peak.
    std::vector<std::vector<float>> a = { { 0.0f, 0.0f } };
    update (meter, a);
    EXPECT_TRUE (PeakMeterTakeUpdated (&meter));
    EXPECT_FALSE (PeakMeterTakeUpdated (&meter));
}

// The audio thread raises peaks while the editor takes them without a lock:
// every value taken is one the writer produced, never a torn or invented one.
TEST (PeakMeterThreads, ReaderOnlySeesWrittenPeaks)
{
    PeakMeter meter;
    PeakMeterInit (&meter, 1);
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        std::vector<float> block (64);
        for (int b = 0; b < 20000; ++b)
        {
            // Levels run from 1/128 to 100/128. Dividing by a power of two is exact in a float, so
            // the reader gets whole numbers back when it multiplies by 128.
            const float level = (float) (b % 100 + 1) / 128.0f;
            for (float& x : block)
                x = level;
            float* chans[1] = { block.data() };
            PeakMeterUpdate (&meter, chans, 64);
        }
        done.store (true);
    });
    int bad = 0;
    while (!done.load())
    {
        const float p = PeakMeterTake (&meter, 0);
        const float scaled = p * 128.0f;
        // Zero is allowed because a take leaves it until the next block. Anything else must scale
        // to a whole number from 1 to 100.
        if (p != 0.0f && (scaled != (float) (int) scaled || scaled < 1.0f || scaled > 100.0f))
            ++bad;
        // Makes both threads touch the flag as well. Its value depends on timing, so it is not
        // checked.
        PeakMeterTakeUpdated (&meter);
    }
    writer.join();
    EXPECT_EQ (bad, 0);
}
