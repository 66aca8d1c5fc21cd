// Signal helpers of the hum and buzz filter tests: tones, noise, the amplitude
// of one frequency by correlation, the largest sample-to-sample step, and a
// counter of heap allocations. Include it from one test file per program (it
// replaces the global operator new).
#pragma once

#include "dsp/AllocHooks.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace tone
{
constexpr double kPi = 3.14159265358979323846;

struct Component
{
    double freq;   // Hz
    double amp;    // peak
};

// Sum of sines, each starting at phase 0.
inline std::vector<float> Tones (const std::vector<Component>& parts, double fs, size_t n)
{
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (const Component& p : parts)
            v += p.amp * std::sin (2.0 * kPi * p.freq * (double) i / fs);
        out[i] = (float) v;
    }
    return out;
}

// Uniform white noise in [-amp, amp), reproducible.
inline std::vector<float> Noise (size_t n, double amp, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> dist (-amp, amp);
    std::vector<float> out (n);
    for (float& v : out)
        v = (float) dist (gen);
    return out;
}

// Peak amplitude of the component at freq in y[start .. start+count), by
// correlation with its sine and cosine. Exact for other components that make
// whole cycles in the window.
inline double Amplitude (const std::vector<float>& y, size_t start, size_t count, double freq, double fs)
{
    std::complex<double> acc (0.0, 0.0);
    for (size_t i = start; i < start + count; ++i)
    {
        const double phase = 2.0 * kPi * freq * (double) i / fs;
        acc += (double) y[i] * std::complex<double> (std::cos (phase), -std::sin (phase));
    }
    return 2.0 * std::abs (acc) / (double) count;
}

inline double Db (double ratio)
{
    return 20.0 * std::log10 (ratio > 1e-30 ? ratio : 1e-30);
}

// Gain in dB from x to y of the steady component at freq, measured on
// [from, from + count).
inline double GainDb (const std::vector<float>& x, const std::vector<float>& y, size_t from, size_t count,
                      double freq, double fs)
{
    return Db (Amplitude (y, from, count, freq, fs) / Amplitude (x, from, count, freq, fs));
}

// Largest |y[i] - y[i-1]| for i in [from, y.size()).
inline double MaxStep (const std::vector<float>& y, size_t from)
{
    double largest = 0.0;
    for (size_t i = from < 1 ? 1 : from; i < y.size(); ++i)
        largest = std::fmax (largest, std::fabs ((double) y[i] - (double) y[i - 1]));
    return largest;
}

// Largest step a sum of sines can make from one sample to the next.
inline double SineStepBound (const std::vector<Component>& parts, double fs)
{
    double bound = 0.0;
    for (const Component& p : parts)
        bound += 2.0 * p.amp * std::sin (kPi * p.freq / fs);
    return bound;
}

inline double MaxAbsDiff (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    double largest = 0.0;
    for (size_t i = from; i < a.size() && i < b.size(); ++i)
        largest = std::fmax (largest, std::fabs ((double) a[i] - (double) b[i]));
    return largest;
}

// Heap allocations seen while counting is on: the DSP allocation hooks and
// the global operator new.
inline std::atomic<int64_t>& AllocationCount()
{
    static std::atomic<int64_t> count { 0 };
    return count;
}

inline std::atomic<bool>& CountingAllocations()
{
    static std::atomic<bool> on { false };
    return on;
}

inline void* countingMalloc (size_t size)
{
    if (CountingAllocations().load())
        ++AllocationCount();
    return std::malloc (size);
}

// Counts every allocation made between construction and destruction.
class AllocationWatch
{
public:
    AllocationWatch()
    {
        saved = gAllocHooks;
        gAllocHooks.dspAlloc = countingMalloc;
        gAllocHooks.auxAlloc = countingMalloc;
        AllocationCount() = 0;
        CountingAllocations() = true;
    }
    ~AllocationWatch()
    {
        CountingAllocations() = false;
        gAllocHooks = saved;
    }
    int64_t Count() const { return AllocationCount().load(); }

private:
    AllocHooks saved;
};
}

// Pairs with the operator new below, which takes its memory from malloc.
#if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new (size_t size)
{
    if (tone::CountingAllocations().load())
        ++tone::AllocationCount();
    void* p = std::malloc (size > 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, size_t) noexcept
{
    std::free (p);
}
