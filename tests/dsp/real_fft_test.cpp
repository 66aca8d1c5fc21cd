/*
 * Checks a real-input transform, which works in place on a float buffer, against a directly summed
 * reference, against its own inverse and against impulses with known spectra. Two bin layouts are
 * covered, packed and full, and the helpers hide the difference where they can. Small sizes are
 * compared with the reference bin by bin, large ones only by a round trip. The last tests cover
 * refused sizes and transforms created on several threads.
 */
#include "dsp/RealFft.h"

#include "dsp/VmLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
typedef std::complex<double> Complex;

// The reference transform, summed directly in double precision.
std::vector<Complex> directDft (const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<Complex> bins (n);
    for (size_t k = 0; k < n; ++k)
    {
        Complex sum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            // The factor repeats every n steps, so the product is reduced first to keep the angle
            // within one turn and its rounding error small: for n = 8, k = i = 7, 49 becomes 1.
            const double angle = -2.0 * M_PI * (double) ((k * i) % n) / (double) n;
            sum += (double) x[i] * Complex (cos (angle), sin (angle));
        }
        bins[k] = sum;
    }
    return bins;
}

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (float& v : x)
        v = uniform (generator);
    return x;
}

// Bin k as the layout stores it (packed or full), for k = 0 .. N/2.
Complex storedBin (const std::vector<float>& b, size_t n, bool packed, size_t k)
{
    // Bins 0 and N/2 of a real signal have no imaginary part, so the packed layout puts the real
    // part of bin N/2 where that of bin 0 would have its imaginary one. For N = 8, bin 4 is b[1]
    // and bin 3 is b[6], b[7].
    if (packed)
    {
        if (n == 1)
            return b[0];
        if (k == 0)
            return b[0];
        if (k == n / 2)
            return b[1];
    }
    return Complex (b[2 * k], b[2 * k + 1]);
}

struct Layout
{
    int64_t size;
    bool packed;
};

// Gives names such as Packed8 or Full512. They must be unique within a suite, so a size may appear
// only once in each list below.
std::string layoutName (const ::testing::TestParamInfo<Layout>& info)
{
    return (info.param.packed ? "Packed" : "Full") + std::to_string (info.param.size);
}

class RealFftLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P (RealFftLayouts, ForwardMatchesDirectTransform)
{
    const size_t n = (size_t) GetParam().size;
    const bool packed = GetParam().packed;
    RealFft* fft = RealFftCreate (packed ? 1 : 0, (int64_t) n);
    ASSERT_NE (nullptr, fft);

    const std::vector<float> x = noise (n, 7u + (unsigned) n);
    // The full layout needs N complex bins, hence 2N floats, although only N samples go in.
    std::vector<float> buffer (2 * n, 0.0f);
    std::copy (x.begin(), x.end(), buffer.begin());
    RealFftForward (fft, buffer.data());

    const std::vector<Complex> expected = directDft (x);
    // The forward transform is an unscaled sum, so its error may grow with N: 0.00512 is allowed
    // at N = 512.
    const double tolerance = 1e-5 * (double) n;
    for (size_t k = 0; k <= n / 2; ++k)
    {
        const Complex got = storedBin (buffer, n, packed, k);
        EXPECT_NEAR (expected[k].real(), got.real(), tolerance) << "bin " << k;
        if (! packed || (k != 0 && k != n / 2))
        {
            EXPECT_NEAR (expected[k].imag(), got.imag(), tolerance) << "bin " << k;
        }
    }
    if (! packed)
    {
        EXPECT_EQ (0.0f, buffer[1]);
        // For N = 1, bin N/2 is bin 0 and index N + 1 would lie past the end of the buffer.
        if (n > 1)
        {
            EXPECT_EQ (0.0f, buffer[n + 1]);
        }
        // The upper half holds the conjugates of the lower.
        for (size_t k = n / 2 + 1; k < n; ++k)
        {
            EXPECT_NEAR (expected[k].real(), buffer[2 * k], tolerance) << "bin " << k;
            EXPECT_NEAR (expected[k].imag(), buffer[2 * k + 1], tolerance) << "bin " << k;
        }
    }
    RealFftDelete (fft);
}

TEST_P (RealFftLayouts, InverseOfDirectTransformGivesSamples)
{
    const size_t n = (size_t) GetParam().size;
    const bool packed = GetParam().packed;
    RealFft* fft = RealFftCreate (packed ? 1 : 0, (int64_t) n);
    ASSERT_NE (nullptr, fft);

    const std::vector<float> x = noise (n, 11u + (unsigned) n);
    // Starting from the reference bins tests the inverse on its own. They are unscaled, so getting
    // x back also shows that the inverse divides by N.
    const std::vector<Complex> bins = directDft (x);
    std::vector<float> buffer (2 * n, 0.0f);
    if (packed)
    {
        buffer[0] = (float) bins[0].real();
        if (n > 1)
            buffer[1] = (float) bins[n / 2].real();
        for (size_t k = 1; k < n / 2; ++k)
        {
            buffer[2 * k] = (float) bins[k].real();
            buffer[2 * k + 1] = (float) bins[k].imag();
        }
    }
    else
    {
        for (size_t k = 0; k < n; ++k)
        {
            buffer[2 * k] = (float) bins[k].real();
            buffer[2 * k + 1] = (float) bins[k].imag();
        }
    }
    RealFftInverse (fft, buffer.data());
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR (x[i], buffer[i], 1e-5) << "sample " << i;
    RealFftDelete (fft);
}

std::vector<Layout> smallLayouts()
{
    std::vector<Layout> layouts;
    // The reference costs N * N terms, about 262,000 at 512, so the sizes stay small here.
    for (int64_t n : { 1, 2, 4, 8, 16, 32, 64, 512 })
        for (bool packed : { true, false })
            layouts.push_back (Layout { n, packed });
    return layouts;
}

INSTANTIATE_TEST_SUITE_P (SmallSizes, RealFftLayouts, ::testing::ValuesIn (smallLayouts()), layoutName);

class RealFftRoundTrip : public ::testing::TestWithParam<Layout> {};

TEST_P (RealFftRoundTrip, ForwardThenInverseRestoresInput)
{
    const size_t n = (size_t) GetParam().size;
    RealFft* fft = RealFftCreate (GetParam().packed ? 1 : 0, (int64_t) n);
    ASSERT_NE (nullptr, fft);

    const std::vector<float> x = noise (n, 3u);
    std::vector<float> buffer (2 * n, 0.0f);
    std::copy (x.begin(), x.end(), buffer.begin());
    RealFftForward (fft, buffer.data());
    RealFftInverse (fft, buffer.data());

    // Only the largest error is kept, so a broken transform reports one failure rather than one
    // per sample.
    double worst = 0.0;
    for (size_t i = 0; i < n; ++i)
        worst = std::max (worst, (double) std::fabs (buffer[i] - x[i]));
    EXPECT_LT (worst, 2e-6) << "largest error of " << n << " samples";
    RealFftDelete (fft);
}

std::vector<Layout> roundTripLayouts()
{
    std::vector<Layout> layouts;
    for (int64_t n : { 1, 2, 4, 8, 1024, 32768, 131072 })
        for (bool packed : { true, false })
            layouts.push_back (Layout { n, packed });
    return layouts;
}

INSTANTIATE_TEST_SUITE_P (Sizes, RealFftRoundTrip, ::testing::ValuesIn (roundTripLayouts()), layoutName);

TEST (RealFft, SizeFourImpulses)
{
    RealFft* packed = RealFftCreate (1, 4);
    RealFft* full = RealFftCreate (0, 4);
    ASSERT_NE (nullptr, packed);
    ASSERT_NE (nullptr, full);

    float first[8] = { 1, 0, 0, 0 };
    RealFftForward (full, first);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (1.0f, first[2 * k]) << "Re X[" << k << "]";
        EXPECT_EQ (0.0f, first[2 * k + 1]) << "Im X[" << k << "]";
    }

    // An impulse at sample 1 has X[1] = -j. This fixes the sign of the exponent, which a round
    // trip can't do, since it would pass with either sign.
    float second[4] = { 0, 1, 0, 0 };
    RealFftForward (packed, second);
    EXPECT_EQ (0.0f, second[2]);
    EXPECT_EQ (-1.0f, second[3]);

    float secondFull[8] = { 0, 1, 0, 0 };
    RealFftForward (full, secondFull);
    EXPECT_EQ (-1.0f, secondFull[3]);   // X[1] = -j
    EXPECT_EQ (1.0f, secondFull[7]);    // X[3] = +j, its conjugate
    RealFftDelete (packed);
    RealFftDelete (full);
}

TEST (RealFft, FullInverseReadsOnlyTheLowerHalf)
{
    const int64_t n = 64;
    RealFft* fft = RealFftCreate (0, n);
    ASSERT_NE (nullptr, fft);
    const std::vector<float> x = noise ((size_t) n, 5u);
    std::vector<float> clean (2 * n, 0.0f);
    std::copy (x.begin(), x.end(), clean.begin());
    RealFftForward (fft, clean.data());

    // The copy must be taken before the inverse, which overwrites its buffer with samples.
    std::vector<float> dirty = clean;
    dirty[1] = 9.0f;           // Im X[0]
    dirty[n + 1] = -9.0f;      // Im X[N/2]
    for (int64_t i = n + 2; i < 2 * n; ++i)
        dirty[i] = 1000.0f;    // bins above N/2
    RealFftInverse (fft, clean.data());
    RealFftInverse (fft, dirty.data());
    // Exact equality is intended: the altered floats must not enter the calculation at all, not
    // even as rounding.
    for (int64_t i = 0; i < n; ++i)
        EXPECT_EQ (clean[i], dirty[i]) << "sample " << i;
    RealFftDelete (fft);
}

void countLine (void* context, int, const char*)
{
    ++*static_cast<int*> (context);
}

TEST (RealFft, RefusesSizesThatAreNotPowersOfTwo)
{
    int lines = 0;
    VmLogSetWriter (countLine, &lines);
    // The last size, 2147483648, is a power of two but is refused as well, so there is also an
    // upper limit. The cast comes before the shift to make it a 64-bit one.
    for (int64_t n : { (int64_t) 0, (int64_t) -8, (int64_t) 3, (int64_t) 12, (int64_t) 1 << 31 })
        EXPECT_EQ (nullptr, RealFftCreate (1, n)) << "size " << n;
    // The writer holds a pointer to the local counter, so it is removed before the counter goes
    // out of scope.
    VmLogSetWriter (nullptr, nullptr);
    EXPECT_EQ (5, lines);
    RealFftDelete (nullptr);
}

// Transforms created and deleted on several threads at once (the planner is
// shared by the process) still compute correctly.
TEST (RealFftThreads, ConcurrentCreationAndUse)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed; the main thread reads them
    // after the joins.
    std::vector<double> worst (4, 0.0);
    std::vector<int> failures (4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t, &worst, &failures]
        {
            for (int round = 0; round < 20; ++round)
            {
                // Sizes run from 8 to 4096 and are shifted by thread, so in round 0 the four
                // threads ask for 8, 16, 32 and 64.
                const int64_t n = (int64_t) 8 << ((round + t) % 10);
                RealFft* fft = RealFftCreate ((round & 1), n);
                if (fft == nullptr)
                {
                    ++failures[t];
                    continue;
                }
                const std::vector<float> x = noise ((size_t) n, (unsigned) (round * 4 + t));
                std::vector<float> buffer (2 * (size_t) n, 0.0f);
                std::copy (x.begin(), x.end(), buffer.begin());
                RealFftForward (fft, buffer.data());
                RealFftInverse (fft, buffer.data());
                for (size_t i = 0; i < x.size(); ++i)
                    worst[t] = std::max (worst[t], (double) std::fabs (buffer[i] - x[i]));
                RealFftDelete (fft);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ (0, failures[t]) << "thread " << t;
        EXPECT_LT (worst[t], 2e-6) << "thread " << t;
    }
}
}
