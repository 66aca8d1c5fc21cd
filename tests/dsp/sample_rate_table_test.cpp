/*
 * Pins the contents of the sample rate table and checks the lookup that maps a rate to the index
 * of its nearest entry, including ties, rates beyond both ends, NaN and infinity.
 */
#include "dsp/SampleRateTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

TEST (SampleRateTable, ElevenRatesAscending)
{
    EXPECT_THAT (std::vector<float> (SampleRateTable, SampleRateTable + SAMPLE_RATE_COUNT),
                 ::testing::ElementsAre (8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400,
                                         192000));
}

TEST (RateIndex, EveryTableEntryFindsItself)
{
    for (int i = 0; i < SAMPLE_RATE_COUNT; ++i)
        EXPECT_EQ (RateIndex (SampleRateTable[i]), i) << SampleRateTable[i];
}

struct RateCase
{
    float rate;
    int index;
};

class RateIndexCases : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (RateIndexCases, NearestEntry)
{
    EXPECT_EQ (RateIndex (GetParam().rate), GetParam().index) << GetParam().rate;
}

// The cases sit on both sides of the midpoints: 88200 and 96000 meet at 92100, which still gives
// 7, while 92101 gives 8. Between 8000 and 11025 the midpoint is 9512.5, so 9512 and 9513 part
// there. Rates beyond the table give its first or last index.
INSTANTIATE_TEST_SUITE_P (Rates, RateIndexCases,
                          ::testing::Values (RateCase { 44100, 5 }, RateCase { 46050, 5 },   // halfway: lower
                                             RateCase { 46051, 6 }, RateCase { 7000, 0 },
                                             RateCase { 0, 0 }, RateCase { -48000, 0 },
                                             RateCase { 250000, 10 }, RateCase { 191999, 10 },
                                             RateCase { 9512, 0 }, RateCase { 9513, 1 },
                                             RateCase { 92100, 7 }, RateCase { 92101, 8 },
                                             RateCase { 184200, 9 }, RateCase { 184201, 10 }));

TEST (RateIndex, NaNGivesTheFirstEntry)
{
    EXPECT_EQ (RateIndex (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (RateIndex (std::numeric_limits<float>::infinity()), 10);
}
