/*
 * Clamps a rate to the ends of the ascending table, then halves the bracket around it until two
 * neighbours remain.
 */
#include "dsp/SampleRateTable.h"

const float SampleRateTable[SAMPLE_RATE_COUNT] = {
    8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f,
    48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f
};

int RateIndex (float rate)
{
    // Negated so that NaN, which fails every comparison, returns here too.
    if (!(rate > SampleRateTable[0]))
        return 0;
    if (rate >= SampleRateTable[SAMPLE_RATE_COUNT - 1])
        return SAMPLE_RATE_COUNT - 1;

    // Invariant: table[lo] <= rate < table[hi].
    int lo = 0;
    int hi = SAMPLE_RATE_COUNT - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (SampleRateTable[mid] <= rate)
            lo = mid;
        else
            hi = mid;
    }
    if (rate == SampleRateTable[lo])
        return lo;
    // For 46050 both distances are 1950, so 44100 wins.
    return rate - SampleRateTable[lo] > SampleRateTable[hi] - rate ? hi : lo;
}
