// Analysis windows chosen by name ("rectangular", "triangular", "hanning"),
// for the spectral smoothing of the noise reducer. Any thread; only
// WindowByName allocates.
#pragma once

// Fills out[0 .. length) with the named window: "rectangular" ones;
// "triangular" 2 (i + 1) / (length + 1) for odd lengths and (2 i + 1) / length
// for even ones over the first half, mirrored; "hanning" the values of
// HannWindow (length). False, with nothing written, for any other name, a
// null name or buffer, or a length below 1.
bool WindowFillByName (const char* name, float* out, int length);

// The named window in a new array of length floats from DspCalloc (release
// with DspFree); null for an unknown name, a length below 1 or short memory.
float* WindowByName (const char* name, int length);
