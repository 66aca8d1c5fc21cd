#include "dsp/SpectAnalyzer.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"
#include "dsp_alloc_failure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Outside the sanitizers (which own the allocator) every allocation of the
// process is counted while a test asks for it, whoever makes it: the library
// code, the C++ runtime or the transform engine.
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define COUNTS_EVERY_ALLOCATION 1
namespace
{
std::atomic<bool> countingHeap { false };
std::atomic<int> heapAllocations { 0 };

void noteHeapAllocation()
{
    if (countingHeap.load (std::memory_order_relaxed))
        heapAllocations.fetch_add (1, std::memory_order_relaxed);
}
}

extern "C"
{
void* __libc_malloc (size_t size);
void* __libc_calloc (size_t count, size_t size);
void* __libc_realloc (void* p, size_t size);
void* __libc_memalign (size_t alignment, size_t size);

void* malloc (size_t size)
{
    noteHeapAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteHeapAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteHeapAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteHeapAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteHeapAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** p, size_t alignment, size_t size)
{
    noteHeapAllocation();
    void* block = __libc_memalign (alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *p = block;
    return 0;
}
}
#endif

namespace
{
typedef std::vector<float> Signal;

Signal sine (double amplitude, double cyclesPerSample, int length)
{
    Signal x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * sin (2.0 * M_PI * cyclesPerSample * i));
    return x;
}

Signal noise (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    Signal x ((size_t) length);
    for (float& v : x)
        v = uniform (generator);
    return x;
}

SpectAnalyzerSettings settings (int n, int m, int d, bool peakHold, bool monoMix)
{
    return SpectAnalyzerSettings { n, m, d, peakHold, monoMix };
}

// Pushes channels[c] from sample `from` on in one call of n samples.
void push (SpectAnalyzer* a, const std::vector<Signal>& channels, int from, int n)
{
    std::vector<const float*> inputs;
    for (const Signal& s : channels)
        inputs.push_back (s.data() + from);
    SpectAnalyzerPush (a, inputs.data(), n);
}

// Every row of a spectrum, one after the other; empty when none was ready.
std::vector<float> readAll (SpectAnalyzer* a)
{
    const SpectDataSize size = SpectAnalyzerGetSize (a);
    const int bins = size.fftSize / 2 + 1;
    std::vector<float> all ((size_t) (bins * size.rows));
    std::vector<float*> rows;
    for (int r = 0; r < size.rows; ++r)
        rows.push_back (all.data() + r * bins);
    if (! SpectAnalyzerRead (a, rows.data()))
        all.clear();
    return all;
}

std::vector<float> pushAndRead (SpectAnalyzer* a, const std::vector<Signal>& channels)
{
    push (a, channels, 0, (int) channels[0].size());
    return readAll (a);
}

struct SineCase
{
    const char* name;
    int windowLength;
    int fftLength;
    int bin;                       // of the transform length
    std::vector<double> amplitudes;  // one sine per channel, all at bin
    bool monoMix;
    double expectedPower;
};

class SpectAnalyzerSines : public ::testing::TestWithParam<SineCase> {};

// A sine centred on a bin reads the square of its amplitude there (the mean
// of the channels with mono mix), and its leakage has died away 40 bins of
// the window length further on.
TEST_P (SpectAnalyzerSines, PowerInItsBin)
{
    const SineCase& c = GetParam();
    const int channels = (int) c.amplitudes.size();
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (c.windowLength, c.fftLength, 2, false, c.monoMix), channels);
    ASSERT_NE (nullptr, a);

    std::vector<Signal> input;
    for (double amplitude : c.amplitudes)
        input.push_back (sine (amplitude, (double) c.bin / c.fftLength, 3 * c.windowLength));
    const std::vector<float> spectrum = pushAndRead (a, input);
    ASSERT_FALSE (spectrum.empty());

    const int bins = c.fftLength / 2 + 1;
    const int far = c.bin + 40 * (c.fftLength / c.windowLength);
    const int rows = c.monoMix ? 1 : channels;
    for (int r = 0; r < rows; ++r)
    {
        const double expected = c.monoMix ? c.expectedPower : c.amplitudes[(size_t) r] * c.amplitudes[(size_t) r];
        const float* row = spectrum.data() + r * bins;
        EXPECT_NEAR (expected, row[c.bin], 0.01 * expected) << "row " << r;
        EXPECT_LT (row[far], 1e-8 * expected) << "row " << r << " bin " << far;
    }
    SpectAnalyzerDelete (a);
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectAnalyzerSines, ::testing::Values (
    SineCase { "Unit", 8192, 8192, 100, { 1.0 }, true, 1.0 },
    SineCase { "Quiet", 8192, 8192, 1000, { 0.01 }, true, 1e-4 },
    SineCase { "ZeroPadded", 4096, 16384, 400, { 0.5 }, true, 0.25 },
    SineCase { "Large", 32768, 32768, 3000, { 0.25 }, true, 0.0625 },
    SineCase { "MeanOfTwo", 8192, 8192, 500, { 1.0, 0.0 }, true, 0.25 },
    SineCase { "MeanOfThree", 8192, 8192, 500, { 0.9, 0.9, -0.9 }, true, 0.09 },
    SineCase { "TwoRows", 8192, 8192, 700, { 0.5, 0.2 }, false, 0.0 }),
    [] (const ::testing::TestParamInfo<SineCase>& info) { return std::string (info.param.name); });

TEST (SpectAnalyzer, RowsStaySeparateWithoutMonoMix)
{
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (4096, 4096, 2, false, false), 2);
    ASSERT_NE (nullptr, a);
    const std::vector<Signal> input = { sine (1.0, 300.0 / 4096, 8192), sine (1.0, 900.0 / 4096, 8192) };
    const std::vector<float> spectrum = pushAndRead (a, input);
    ASSERT_EQ (2u * 2049u, spectrum.size());
    EXPECT_NEAR (1.0, spectrum[300], 0.01);
    EXPECT_LT (spectrum[900], 1e-8);
    EXPECT_NEAR (1.0, spectrum[2049 + 900], 0.01);
    EXPECT_LT (spectrum[2049 + 300], 1e-8);
    SpectAnalyzerDelete (a);
}

// The first spectrum comes after one hop, with the first half of the window
// still holding the zeros of creation: the sine reaches half its amplitude.
TEST (SpectAnalyzer, FirstSpectrumSeesHalfAWindow)
{
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (8192, 8192, 2, false, true), 1);
    ASSERT_NE (nullptr, a);
    const std::vector<Signal> input = { sine (1.0, 200.0 / 8192, 8192) };
    push (a, input, 0, 4095);
    EXPECT_TRUE (readAll (a).empty());
    push (a, input, 4095, 1);
    const std::vector<float> first = readAll (a);
    ASSERT_FALSE (first.empty());
    EXPECT_TRUE (readAll (a).empty()) << "one spectrum is read once";
    EXPECT_NEAR (0.25, first[200], 0.01);
    push (a, input, 4096, 4096);
    const std::vector<float> second = readAll (a);
    ASSERT_FALSE (second.empty());
    EXPECT_NEAR (1.0, second[200], 0.01);
    SpectAnalyzerDelete (a);
}

class SpectAnalyzerBlockSizes : public ::testing::TestWithParam<int> {};

// Whatever the host block size, a spectrum completes exactly every N / D
// samples: a read after each block finds one exactly when the block crossed a
// hop boundary, and it is bit for bit the spectrum of the last boundary.
TEST_P (SpectAnalyzerBlockSizes, SpectrumEveryHop)
{
    const int n = 8192, hop = 4096, total = 6 * hop;
    const std::vector<Signal> input = { noise (total, 1u), noise (total, 2u) };
    const SpectAnalyzerSettings s = settings (n, n, 2, false, true);

    SpectAnalyzer* reference = SpectAnalyzerCreate (s, 2);
    ASSERT_NE (nullptr, reference);
    std::vector<std::vector<float>> byHop;
    for (int from = 0; from < total; from += hop)
    {
        push (reference, input, from, hop);
        byHop.push_back (readAll (reference));
        ASSERT_FALSE (byHop.back().empty());
    }
    SpectAnalyzerDelete (reference);

    const int block = GetParam();
    SpectAnalyzer* a = SpectAnalyzerCreate (s, 2);
    ASSERT_NE (nullptr, a);
    int spectra = 0;
    for (int from = 0; from < total; from += block)
    {
        const int length = std::min (block, total - from);
        push (a, input, from, length);
        const int hopsDone = (from + length) / hop;
        const std::vector<float> got = readAll (a);
        if (hopsDone > from / hop)
        {
            ASSERT_FALSE (got.empty()) << "block ending at " << from + length;
            EXPECT_TRUE (got == byHop[(size_t) hopsDone - 1]) << "block ending at " << from + length;
            ++spectra;
        }
        else
        {
            EXPECT_TRUE (got.empty()) << "block ending at " << from + length;
        }
    }
    EXPECT_EQ (block > hop ? (total + block - 1) / block : total / hop, spectra);
    SpectAnalyzerDelete (a);
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, SpectAnalyzerBlockSizes, ::testing::Values (1, 37, 256, 4096, 9000));

// Two spectra before a read: with peak hold their element-wise maximum,
// without it the second. Hops of a whole window keep the two apart: a loud
// sine in the first, a quieter one at another bin in the second.
TEST (SpectAnalyzer, PeakHoldKeepsTheMaximumUntilRead)
{
    const int n = 4096, hop = 4096;
    Signal x = sine (1.0, 100.0 / n, hop);
    const Signal later = sine (0.5, 300.0 / n, 2 * hop);
    x.insert (x.end(), later.begin(), later.end());
    const std::vector<Signal> input = { x };

    SpectAnalyzer* plain = SpectAnalyzerCreate (settings (n, n, 1, false, true), 1);
    SpectAnalyzer* hold = SpectAnalyzerCreate (settings (n, n, 1, true, true), 1);
    ASSERT_NE (nullptr, plain);
    ASSERT_NE (nullptr, hold);

    push (plain, input, 0, hop);
    const std::vector<float> first = readAll (plain);
    push (plain, input, hop, hop);
    const std::vector<float> second = readAll (plain);
    ASSERT_FALSE (first.empty());
    ASSERT_FALSE (second.empty());

    push (hold, input, 0, 2 * hop);
    const std::vector<float> held = readAll (hold);
    ASSERT_EQ (first.size(), held.size());
    int notMaximum = 0;
    for (size_t k = 0; k < held.size(); ++k)
        if (held[k] != std::max (first[k], second[k]))
            ++notMaximum;
    EXPECT_EQ (0, notMaximum);
    EXPECT_NEAR (1.0, held[100], 0.01) << "the loud first spectrum is held";
    EXPECT_NEAR (0.25, held[300], 0.01) << "the second spectrum is merged in";
    EXPECT_LT (second[100], 1e-8);

    // Once read, the next spectrum replaces the held one.
    push (hold, input, 2 * hop, hop);
    push (plain, input, 2 * hop, hop);
    EXPECT_TRUE (readAll (hold) == readAll (plain));

    // Without peak hold two unread spectra leave the second.
    SpectAnalyzer* again = SpectAnalyzerCreate (settings (n, n, 1, false, true), 1);
    ASSERT_NE (nullptr, again);
    push (again, input, 0, 2 * hop);
    EXPECT_TRUE (readAll (again) == second);

    SpectAnalyzerDelete (plain);
    SpectAnalyzerDelete (hold);
    SpectAnalyzerDelete (again);
}

// Clearing forgets the history: the next spectrum comes a full hop later and
// equals that of a new analyser fed the same samples.
TEST (SpectAnalyzer, ClearStartsAfresh)
{
    const int n = 2048, hop = 1024;
    const std::vector<Signal> before = { noise (3000, 5u) };
    const std::vector<Signal> after = { noise (hop, 6u) };
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (n, n, 2, false, true), 1);
    SpectAnalyzer* fresh = SpectAnalyzerCreate (settings (n, n, 2, false, true), 1);
    ASSERT_NE (nullptr, a);
    ASSERT_NE (nullptr, fresh);

    push (a, before, 0, 3000);
    SpectAnalyzerClear (a);
    EXPECT_TRUE (readAll (a).empty());
    push (a, after, 0, hop - 1);
    EXPECT_TRUE (readAll (a).empty());
    push (a, after, hop - 1, 1);
    const std::vector<float> got = readAll (a);
    ASSERT_FALSE (got.empty());
    EXPECT_TRUE (got == pushAndRead (fresh, after));
    SpectAnalyzerDelete (a);
    SpectAnalyzerDelete (fresh);
}

struct SizeCase
{
    int channels;
    bool monoMix;
    int rows;
};

class SpectAnalyzerRows : public ::testing::TestWithParam<SizeCase> {};

TEST_P (SpectAnalyzerRows, SizeIsTransformLengthAndRows)
{
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (1000, 2048, 4, false, GetParam().monoMix), GetParam().channels);
    ASSERT_NE (nullptr, a);
    const SpectDataSize size = SpectAnalyzerGetSize (a);
    EXPECT_EQ (2048, size.fftSize);
    EXPECT_EQ (GetParam().rows, size.rows);
    EXPECT_EQ (250, a->hop);
    SpectAnalyzerDelete (a);
}

INSTANTIATE_TEST_SUITE_P (Channels, SpectAnalyzerRows, ::testing::Values (
    SizeCase { 1, true, 1 }, SizeCase { 2, true, 1 }, SizeCase { 4, true, 1 },
    SizeCase { 1, false, 1 }, SizeCase { 2, false, 2 }, SizeCase { 3, false, 2 }));

struct RefusedCase
{
    const char* name;
    SpectAnalyzerSettings settings;
    int channels;
};

class SpectAnalyzerRefusals : public ::testing::TestWithParam<RefusedCase> {};

void countLine (void* context, int, const char*)
{
    ++*static_cast<int*> (context);
}

// Settings the ring cannot run with are refused at creation, with a log line,
// so the audio thread never meets them.
TEST_P (SpectAnalyzerRefusals, RefusedWithALogLine)
{
    int lines = 0;
    VmLogSetWriter (countLine, &lines);
    SpectAnalyzer* a = SpectAnalyzerCreate (GetParam().settings, GetParam().channels);
    VmLogSetWriter (nullptr, nullptr);
    EXPECT_EQ (nullptr, a);
    EXPECT_EQ (1, lines);
    SpectAnalyzerDelete (a);
}

INSTANTIATE_TEST_SUITE_P (Settings, SpectAnalyzerRefusals, ::testing::Values (
    RefusedCase { "HopDivisorZero", { 8192, 8192, 0, false, true }, 2 },
    RefusedCase { "HopDivisorNegative", { 8192, 8192, -2, false, true }, 2 },
    RefusedCase { "HopOfZeroSamples", { 8, 8, 9, false, true }, 2 },
    RefusedCase { "HopNotDividingWindow", { 8192, 8192, 3, false, true }, 2 },
    RefusedCase { "HopNotDividingOddWindow", { 1000, 1024, 3, false, true }, 1 },
    RefusedCase { "NoWindow", { 0, 8192, 2, false, true }, 2 },
    RefusedCase { "TransformShorterThanWindow", { 8192, 4096, 2, false, true }, 2 },
    RefusedCase { "TransformNotPowerOfTwo", { 1000, 1000, 2, false, true }, 2 },
    RefusedCase { "NoChannels", { 8192, 8192, 2, false, true }, 0 }),
    [] (const ::testing::TestParamInfo<RefusedCase>& info) { return std::string (info.param.name); });

TEST (SpectAnalyzer, CreationThatRunsOutOfMemoryLeavesNothingBehind)
{
    for (const bool monoMix : { false, true })
    {
        const DspAllocFailureSweep sweep = SweepAllocationFailures ([monoMix]
        {
            SpectAnalyzer* a = SpectAnalyzerCreate (settings (1024, 2048, 2, false, monoMix), 2);
            SpectAnalyzerDelete (a);
            return a != nullptr;
        });
        EXPECT_GT (sweep.cycles, 5) << monoMix;
        EXPECT_EQ (0, sweep.leakingCycles) << monoMix;
        EXPECT_EQ (0, sweep.madeDespiteFailure) << monoMix;
    }
}

// An owner whose analyser could not be made keeps running.
TEST (SpectAnalyzer, NullAnalyserDoesNothing)
{
    const float x[4] = {};
    const float* inputs[1] = { x };
    float out[3] = { -1, -1, -1 };
    float* rows[1] = { out };
    SpectAnalyzerPush (nullptr, inputs, 4);
    SpectAnalyzerClear (nullptr);
    EXPECT_FALSE (SpectAnalyzerRead (nullptr, rows));
    EXPECT_EQ (-1.0f, out[0]);
    EXPECT_EQ (0, SpectAnalyzerGetSize (nullptr).fftSize);
    EXPECT_EQ (0, SpectAnalyzerGetSize (nullptr).rows);
    SpectAnalyzerDelete (nullptr);
}

TEST (SpectAnalyzer, HopOfOneSampleAnalysesEverySample)
{
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (8, 8, 8, false, true), 1);
    ASSERT_NE (nullptr, a);
    const std::vector<Signal> input = { Signal { 1.0f, 0.0f, 0.0f } };
    for (int i = 0; i < 3; ++i)
    {
        push (a, input, i, 1);
        EXPECT_FALSE (readAll (a).empty()) << "sample " << i;
    }
    SpectAnalyzerDelete (a);
}

std::atomic<int> hookAllocations { 0 };

void* countingDspAlloc (size_t size)
{
    hookAllocations.fetch_add (1);
    return malloc (size);
}

// Pushing and analysing allocate nothing and create no transform: the
// allocation hooks (through which every plan is made) see no request, and
// outside the sanitizers neither does the heap.
TEST (SpectAnalyzer, PushingAllocatesNothing)
{
    const int n = 32768;
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (n, n, 2, true, true), 2);
    ASSERT_NE (nullptr, a);
    const std::vector<Signal> input = { noise (3 * n, 8u), noise (3 * n, 9u) };
    const float* inputs[2] = { input[0].data(), input[1].data() };

    gAllocHooks.dspAlloc = countingDspAlloc;
    gAllocHooks.auxAlloc = countingDspAlloc;
#if COUNTS_EVERY_ALLOCATION
    heapAllocations = 0;
    countingHeap = true;
#endif
    for (int from = 0; from < 3 * n; from += 256)
    {
        const float* block[2] = { inputs[0] + from, inputs[1] + from };
        SpectAnalyzerPush (a, block, 256);
    }
#if COUNTS_EVERY_ALLOCATION
    countingHeap = false;
    EXPECT_EQ (0, heapAllocations.load());
#endif
    gAllocHooks.dspAlloc = nullptr;
    gAllocHooks.auxAlloc = nullptr;
    EXPECT_EQ (0, hookAllocations.load());
    EXPECT_FALSE (readAll (a).empty()) << "the pushes did analyse";
    SpectAnalyzerDelete (a);
}

// The audio thread pushes a stereo signal whose two channels are identical
// while the reader copies spectra: the two rows of every copy are bit for bit
// equal, so no copy ever holds rows of two different analyses.
class SpectAnalyzerThreads : public ::testing::TestWithParam<bool> {};

TEST_P (SpectAnalyzerThreads, ReaderCopiesWholeSpectra)
{
    const int n = 512, hops = 1500;
    SpectAnalyzer* a = SpectAnalyzerCreate (settings (n, n, 4, GetParam(), false), 2);
    ASSERT_NE (nullptr, a);
    const int length = hops * (n / 4);
    const Signal x = noise (length, 10u);
    std::atomic<bool> pushing { true };

    std::thread audio ([&]
    {
        for (int from = 0; from + 64 <= length; from += 64)
        {
            const float* block[2] = { x.data() + from, x.data() + from };
            SpectAnalyzerPush (a, block, 64);
        }
        pushing = false;
    });

    std::vector<float> row0 (n / 2 + 1), row1 (n / 2 + 1);
    float* rows[2] = { row0.data(), row1.data() };
    int copies = 0, torn = 0;
    bool more = true;
    while (more)
    {
        more = pushing.load();
        if (! SpectAnalyzerRead (a, rows))
            continue;
        ++copies;
        if (row0 != row1)
            ++torn;
    }
    audio.join();
    SpectAnalyzerDelete (a);
    EXPECT_GT (copies, 0);
    EXPECT_EQ (0, torn);
}

INSTANTIATE_TEST_SUITE_P (HoldModes, SpectAnalyzerThreads, ::testing::Values (false, true));
}
