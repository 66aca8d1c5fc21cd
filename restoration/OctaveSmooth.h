// Fractional-octave smoothing of a power spectrum: every bin becomes a
// Hann-weighted mean over a window whose width in bins grows with the bin's
// frequency. The noise reducer smooths its learned spectrum with it on the
// audio thread (OctaveSmoothInto, in preallocated storage); OctaveSmooth is
// the allocating form for other threads.
#pragma once

// Floats of window storage OctaveSmoothInto needs for a spectrum of an FFT
// of fftSize and the width in octaves (at least 1).
int OctaveSmoothWindowCapacity (int fftSize, float width);

// out[0 .. fftSize/2] := the smoothed spectrum (fftSize/2 + 1 bins, out not
// the input). Bin 0 is copied; bin i (i >= 1) is the sum over a Hann window
// of L = floor (i 2^(width/2) - i 2^(-width/2)) + 1 bins centred on i,
// normalised to a sum of 1, where a window is remade only when L is odd and
// new (an even L keeps the previous window); terms beyond the last bin are
// left out without renormalising. window holds windowCapacity floats of
// scratch (OctaveSmoothWindowCapacity); a window longer than that keeps the
// previous one.
void OctaveSmoothInto (const float* spectrum, int fftSize, float width, float* out, float* window,
                       int windowCapacity);

// The same into a new array of fftSize/2 + 1 floats from DspCalloc (release
// with DspFree); null when fftSize is below 2 or memory is short. Allocates.
float* OctaveSmooth (const float* spectrum, int fftSize, float width);
