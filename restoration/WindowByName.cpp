/*
 * Fills or allocates a window chosen by name. WindowByName checks the name and length, allocates,
 * and lets WindowFillByName write the samples; both use kindOf, so they accept the same names.
 */
#include "restoration/WindowByName.h"

#include "dsp/AllocHooks.h"
#include "dsp/HannWindow.h"

#include <cstring>

namespace
{
enum WindowKind
{
    WINDOW_UNKNOWN,
    WINDOW_RECTANGULAR,
    WINDOW_TRIANGULAR,
    WINDOW_HANNING
};

// The match is exact and case-sensitive; null counts as unknown.
WindowKind kindOf (const char* name)
{
    if (name == nullptr)
        return WINDOW_UNKNOWN;
    if (std::strcmp (name, "rectangular") == 0)
        return WINDOW_RECTANGULAR;
    if (std::strcmp (name, "triangular") == 0)
        return WINDOW_TRIANGULAR;
    if (std::strcmp (name, "hanning") == 0)
        return WINDOW_HANNING;
    return WINDOW_UNKNOWN;
}

// Computes the first half and mirrors it. The ends stay above zero: length 4 gives 1/4, 3/4, 3/4,
// 1/4, and length 5 gives 1/3, 2/3, 1, 2/3, 1/3.
void fillTriangular (float* out, int length)
{
    const bool odd = (length & 1) != 0;
    const int half = odd ? (length + 1) / 2 : length / 2;
    for (int i = 0; i < half; ++i)
    {
        out[i] = odd ? 2.0f * (float) (i + 1) / (float) (length + 1) : (float) (2 * i + 1) / (float) length;
        out[length - 1 - i] = out[i];
    }
}
} // namespace

bool WindowFillByName (const char* name, float* out, int length)
{
    const WindowKind kind = kindOf (name);
    if (kind == WINDOW_UNKNOWN || out == nullptr || length < 1)
        return false;
    switch (kind)
    {
        case WINDOW_RECTANGULAR:
            for (int i = 0; i < length; ++i)
                out[i] = 1.0f;
            break;
        case WINDOW_TRIANGULAR:
            fillTriangular (out, length);
            break;
        // Only "hanning" gets here, as unknown names have already returned.
        default:
            HannWindowFill (out, length);
            break;
    }
    return true;
}

float* WindowByName (const char* name, int length)
{
    if (kindOf (name) == WINDOW_UNKNOWN || length < 1)
        return nullptr;
    // The caller owns the array; null means a refused request or no memory.
    float* window = static_cast<float*> (DspCalloc ((size_t) length * sizeof (float)));
    if (window != nullptr)
        WindowFillByName (name, window, length);
    return window;
}
