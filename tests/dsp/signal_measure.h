// Test helper: sine sources and level measurements for filter tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace signal_measure
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double freq, double rate, int n, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> v (n);
    for (int i = 0; i < n; ++i)
        v[i] = (float) (amplitude * std::sin (2.0 * pi * freq * i / rate + phase));
    return v;
}

// RMS of x[from .. to).
inline double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / std::max (1, to - from));
}

inline double db (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1e-30));
}

// Level of y relative to x over [from, to), dB.
inline double gainDb (const std::vector<float>& x, const std::vector<float>& y, int from, int to)
{
    return db (rms (y, from, to) / rms (x, from, to));
}

// Largest |x[i] - x[i-1]| for i in [from, to).
inline double largestStep (const std::vector<float>& x, int from, int to)
{
    double step = 0.0;
    for (int i = std::max (from, 1); i < to; ++i)
        step = std::max (step, (double) std::fabs (x[i] - x[i - 1]));
    return step;
}
} // namespace signal_measure
