// The mapping of a power spectrum onto the pixel columns of a logarithmic
// frequency axis, in dB, for the spectrum display. Set up, applied and freed by
// its one owner on the editor's thread (setup allocates).
#pragma once

// One pixel column: interpolate between floorBin and floorBin + 1 by fraction
// when the column spans at most one bin, else take the largest bin from bin up
// to (not including) the next column's bin.
struct BinMapEntry
{
    int interpolate;
    int bin;
    int floorBin;
    float fraction;
};

struct BinMap
{
    int fftSize = 0;               // M
    int bins = 0;                  // M/2 + 1
    float fmin = 0.0f;             // Hz at the left edge of column 0
    float fmax = 0.0f;             // Hz at the right end of the axis
    int pixels = 0;                // pixel columns
    float sampleRate = 0.0f;       // Hz
    int mapped = 0;                // columns below sampleRate / 2, 0 .. pixels
    BinMapEntry* table = nullptr;  // pixels + 1 entries
};

// Builds the table for a spectrum of FFT size fftSize at sample rate fs, shown
// from fmin to fmax Hz (logarithmic) over pixels columns; returns true when it
// did. fs = 0 leaves the map as it was. A negative fs, fmin <= 0, fmax <= fmin,
// pixels < 1, fftSize < 1 or short memory empties the map (BinMapApply then
// writes nothing) and logs a line.
bool BinMapSetup (BinMap* map, float fs, float fmin, float fmax, int pixels, int fftSize);

// Writes map->pixels dB values to out from one power spectrum row of
// fftSize/2 + 1 bins: 10 log10 of the column's power, -160 for powers at or
// below 1e-16 and for the columns at or above fs / 2.
void BinMapApply (const BinMap* map, float* out, const float* row);

// Releases the table and empties the map.
void BinMapFree (BinMap* map);
