#include "dsp/HannWindow.h"

#include "dsp/AllocHooks.h"

#include <cmath>

float* HannWindow (int n)
{
    if (n < 1)
        return nullptr;
    float* window = static_cast<float*> (DspCalloc ((size_t) n * sizeof (float)));
    if (window == nullptr)
        return nullptr;
    HannWindowFill (window, n);
    return window;
}

void HannWindowFill (float* out, int n)
{
    // 2 pi to eleven digits, as the window is defined: the exact value can
    // change the last bit of some of the stored floats.
    const double twoPi = 6.28318530718;
    for (int i = 0; i < n; ++i)
        out[i] = (float) (0.5 * (1.0 - std::cos (twoPi * (double) (i + 1) / (double) (n + 1))));
}
