// A bank of ten biquad sections at the first ten multiples of a hum frequency:
// the removal type runs notches in series (the hum-free signal), the
// extraction type sums band-passes in parallel (the removed hum, inverted).
// Audio thread only, inside the hum and buzz module's processing and callbacks.
#pragma once

#include "dsp/EqObjInterp.h"

#include <cstdint>

constexpr int kHumNotchSections = 10;
constexpr int kHumNotchMaxChannels = 2;
constexpr int kHumNotchChunk = 512;

enum HumNotchBankType
{
    HUM_NOTCH_REMOVAL = 0,
    HUM_NOTCH_EXTRACTION = 1
};

struct HumNotchBank
{
    float sampleRate;
    int32_t channels;                           // at most 2
    EqObjInterp* sections[kHumNotchSections];   // section k serves harmonic k+1
    float* scratch[kHumNotchMaxChannels];       // extraction type only
    float* accumulator[kHumNotchMaxChannels];   // extraction type only
    float f0;                                   // Hz
    float width;                                // octaves
    int32_t harmonics;                          // 1 .. 10
    int32_t type;                               // HumNotchBankType
    int32_t off;
};

// A bank of the type (0 removal, 1 extraction) at sampleRate Hz for the given
// channels (at most 2 are processed); 60 Hz, 0.1 octave, one harmonic. Null
// when memory is short.
HumNotchBank* HumNotchBankCreate (float sampleRate, int channels, int type);

// Base frequency f0 in Hz; section k sits at (k+1) * f0.
void HumNotchBankSetFrequency (HumNotchBank* bank, float f0, bool interpolate);

// Width of every section in octaves.
void HumNotchBankSetWidth (HumNotchBank* bank, float width, bool interpolate);

// Number of active sections, limited to 1 .. 10.
void HumNotchBankSetHarmonics (HumNotchBank* bank, int count, bool interpolate);

// Switches the whole bank off (removal: pass-through, extraction: silence).
void HumNotchBankSetOff (HumNotchBank* bank, bool off, bool interpolate);

// Pushes the stored settings into the ten sections.
void HumNotchBankUpdate (HumNotchBank* bank, bool interpolate);

// Length of the sections' interpolated changes, in samples (0 = immediate).
void HumNotchBankSetInterpLength (HumNotchBank* bank, int64_t samples);

// Filters n samples of every channel; inputs and outputs may be the same.
void HumNotchBankProcess (HumNotchBank* bank, const float* const* inputs, float* const* outputs, int64_t n);

// Ends running changes, applies deferred settings and zeroes the filter state.
void HumNotchBankReset (HumNotchBank* bank);

// Frees the bank and everything it owns; null is ignored.
void HumNotchBankDelete (HumNotchBank* bank);
