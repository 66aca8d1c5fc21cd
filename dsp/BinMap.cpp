/*
 * Turns rows of a power spectrum into one dB value per column of a logarithmic frequency axis.
 * Setup walks the column edges once and stores each edge's position in bins; applying then only
 * reads that table, so one setup serves many rows. Each column ends where the next entry begins,
 * which is why the table holds one entry beyond the last column.
 */
#include "dsp/BinMap.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <cmath>

namespace
{
const char* const tag = "BinMap";

constexpr float silenceDb = -160.0f;
constexpr float smallestPower = 1e-16f;

// The two limits agree: 10 log10 of 1e-16 is -160. A NaN power fails the comparison and also gives
// silence.
float toDb (float power)
{
    return power > smallestPower ? 10.0f * log10f (power) : silenceDb;
}

// Columns whose lower edge lies below half the sample rate, at most pixels.
int mappedColumns (float fs, float fmin, double ratio, int pixels)
{
    const float toNyquist = fs / (2.0f * fmin);
    const double columns = log ((double) toNyquist) / log (ratio);
    if (! (columns > 0.0))
        return 0;
    // Compared before the cast, so a huge quotient never overflows the int. At 32000 Hz, 20 to
    // 20000 Hz over 100 pixels gives 96.77, truncated to 96.
    return columns >= (double) pixels ? pixels : (int) columns;
}
}

bool BinMapSetup (BinMap* map, float fs, float fmin, float fmax, int pixels, int fftSize)
{
    if (fs == 0.0f)
        return false;
    // Written as negations so that NaN arguments are refused too.
    if (! (fs > 0.0f) || ! (fmin > 0.0f) || ! (fmax > fmin) || pixels < 1 || fftSize < 1)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (tag, "BinMapSetup: refused fs %g, %g to %g Hz, %d pixels, FFT size %d", (double) fs,
                        (double) fmin, (double) fmax, pixels, fftSize);
        BinMapFree (map);
        return false;
    }

    // Frees the table of an earlier setup, so the map must have been initialised before its first
    // use here.
    BinMapFree (map);
    BinMapEntry* table = static_cast<BinMapEntry*> (DspCalloc (((size_t) pixels + 1) * sizeof (BinMapEntry)));
    if (table == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (tag, "BinMapSetup: out of memory for %d pixels", pixels);
        return false;
    }

    map->fftSize = fftSize;
    map->bins = fftSize / 2 + 1;
    map->fmin = fmin;
    map->fmax = fmax;
    map->pixels = pixels;
    map->sampleRate = fs;
    map->table = table;

    const double ratio = pow ((double) (fmax / fmin), 1.0 / (double) pixels);
    map->mapped = mappedColumns (fs, fmin, ratio, pixels);

    const int lastBin = map->bins - 1;
    double f = fmin;
    for (int i = 0; i <= map->mapped; ++i)
    {
        const double t = (double) fftSize * f / (double) fs;
        const double nearest = std::round (t);
        // With an odd FFT size, rounding can pass the last bin: size 5 has bins 0 to 2, but half
        // the rate lies at 2.5.
        table[i].bin = nearest < (double) lastBin ? (int) nearest : lastBin;
        const double below = std::floor (t);
        if (below < (double) map->bins)
        {
            table[i].floorBin = (int) below;
            table[i].fraction = (float) (t - below);
        }
        else
        {
            table[i].floorBin = lastBin;
            table[i].fraction = 0.0f;
        }
        f *= ratio;
    }
    // Needs a second pass because it compares neighbours: edges at bins 7 and 8 interpolate, 7 and
    // 10 take the peak of bins 7 to 9.
    for (int i = 0; i < map->mapped; ++i)
        table[i].interpolate = table[i + 1].bin - table[i].bin <= 1 ? 1 : 0;
    return true;
}

void BinMapApply (const BinMap* map, float* out, const float* row)
{
    if (map->table == nullptr || out == nullptr || row == nullptr)
        return;
    const int lastBin = map->bins - 1;
    const BinMapEntry* table = map->table;
    for (int i = 0; i < map->mapped; ++i)
    {
        float power;
        if (table[i].interpolate)
        {
            const int below = table[i].floorBin;
            // Keeps an edge on the last bin from reading past the row.
            const int above = below < lastBin ? below + 1 : lastBin;
            const float fraction = table[i].fraction;
            power = fraction * row[above] + (1.0f - fraction) * row[below];
        }
        else
        {
            const int end = table[i + 1].bin;
            power = row[table[i].bin];
            for (int k = table[i].bin + 1; k < end; ++k)
                if (row[k] > power)
                    power = row[k];
        }
        out[i] = toDb (power);
    }
    for (int i = map->mapped; i < map->pixels; ++i)
        out[i] = silenceDb;
}

void BinMapFree (BinMap* map)
{
    DspFree (map->table);
    *map = BinMap();
}
