/*
 * Smooths a spectrum with a window that widens in proportion to the bin index. One length rule
 * serves both the capacity scan and the smoothing loop, so storage sized by the first holds each
 * window the second builds for the same FFT size and width. The window is carried from bin to bin
 * and rebuilt only when a new odd length comes up.
 */
#include "restoration/OctaveSmooth.h"

#include "dsp/AllocHooks.h"
#include "restoration/WindowByName.h"

#include <cmath>

namespace
{
struct WindowEdges
{
    float lo;
    float hi;
};

// Edge ratios half the width below and above a centre: width 1 gives about 0.707 and 1.414.
WindowEdges edgesOf (float width)
{
    return { (float) std::pow (2.0, -(double) width / 2.0), (float) std::pow (2.0, (double) width / 2.0) };
}

// Bins of the window at bin i. The products and their difference are single
// precision: that decides where the length steps. A width that gives less
// than one bin (zero, negative, NaN) gives one.
int windowLength (int i, WindowEdges edges)
{
    const float upper = (float) i * edges.hi;
    const float lower = (float) i * edges.lo;
    const float span = std::floor (upper - lower);
    // Written as a negated test so that NaN also lands here.
    if (!(span >= 0.0f))
        return 1;
    // Caps the span before the cast, since converting a float beyond the int range is undefined.
    if (span > 1.0e8f)
        return 100000001;
    return (int) span + 1;
}

void normalise (float* window, int length)
{
    double sum = 0.0;
    for (int j = 0; j < length; ++j)
        sum += window[j];
    // A zero sum leaves the window as it is instead of dividing by zero.
    if (sum > 0.0)
        for (int j = 0; j < length; ++j)
            window[j] = (float) ((double) window[j] / sum);
}
} // namespace

int OctaveSmoothWindowCapacity (int fftSize, float width)
{
    const int bins = fftSize / 2 + 1;
    const WindowEdges edges = edgesOf (width);
    int longest = 1;
    // Even lengths are skipped because the smoothing never builds them.
    for (int i = 1; i < bins; ++i)
    {
        const int length = windowLength (i, edges);
        if ((length & 1) != 0 && length > longest)
            longest = length;
    }
    return longest;
}

void OctaveSmoothInto (const float* spectrum, int fftSize, float width, float* out, float* window,
                       int windowCapacity)
{
    const int bins = fftSize / 2 + 1;
    if (bins < 1)
        return;
    out[0] = spectrum[0];
    if (window == nullptr || windowCapacity < 1)
        return;

    // The smoothing starts from a one-bin window, so a width whose first
    // length is even still has a window to keep.
    const WindowEdges edges = edgesOf (width);
    window[0] = 1.0f;
    int current = 1;
    int half = 0;
    for (int i = 1; i < bins; ++i)
    {
        const int length = windowLength (i, edges);
        // Only an odd window has a centre bin. At width 1, bins 3 and 4 give length 3, bin 5 gives
        // 4 and keeps the 3-bin window, and bin 6 gives 5.
        if ((length & 1) != 0 && length != current && length <= windowCapacity)
        {
            WindowFillByName ("hanning", window, length);
            normalise (window, length);
            current = length;
            half = length / 2;
        }
        double sum = 0.0;
        for (int j = 0; j < current; ++j)
        {
            const int k = i - half + j;
            if (k >= bins)
                break;
            // Wide windows can reach below bin 0; those terms are dropped too, without
            // renormalising.
            if (k >= 0)
                sum += (double) spectrum[k] * (double) window[j];
        }
        // Later windows still read bins below i, so writing into the input would feed smoothed
        // values back.
        out[i] = (float) sum;
    }
}

float* OctaveSmooth (const float* spectrum, int fftSize, float width)
{
    if (fftSize < 2)
        return nullptr;
    const int bins = fftSize / 2 + 1;
    const int capacity = OctaveSmoothWindowCapacity (fftSize, width);
    float* out = static_cast<float*> (DspCalloc ((size_t) bins * sizeof (float)));
    float* window = static_cast<float*> (DspCalloc ((size_t) capacity * sizeof (float)));
    // If either allocation fails, smoothing is skipped and the result is null.
    if (out != nullptr && window != nullptr)
        OctaveSmoothInto (spectrum, fftSize, width, out, window, capacity);
    DspFree (window);
    if (window == nullptr)
    {
        DspFree (out);
        return nullptr;
    }
    return out;
}
