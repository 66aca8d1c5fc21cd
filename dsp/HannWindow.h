// The analysis window of the spectrum analyser and the noise reducer. Made at
// creation time on the creating thread (it allocates); HannWindowFill
// allocates nothing and may run on any thread.
#pragma once

// N values w[i] = 0.5 (1 - cos(2 pi (i + 1) / (N + 1))), i = 0 .. N - 1: a
// symmetric Hann window without zero end points, whose values sum to
// (N + 1) / 2. From DspCalloc (release with DspFree); null when n < 1 or
// memory is short.
float* HannWindow (int n);

// Writes the same n values as HannWindow into out (n floats); does nothing
// when n < 1.
void HannWindowFill (float* out, int n);
