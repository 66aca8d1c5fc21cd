// One engine container processing stereo audio with hum removal (10
// harmonics), buzz removal and both band limits on, as one instance of the
// plug-in does. Arguments: sample rate, host block size, analyser on (1) or
// off (0). Counters: xRealTime, the audio seconds processed per second of CPU
// time (a multiple of real time for one core), and BytesAllocated, the heap
// bytes asked for while processing after creation (must be 0), counted by
// replacing the global allocation functions of this program.
#include "dsp/VmfxContext.h"
#include "restoration/VmRestC.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

// These are glibc's own entry points. The replacements below forward to them, because calling
// malloc or free by name from inside a replacement would call the replacement again without end.
extern "C" void* __libc_malloc (size_t size);
extern "C" void* __libc_calloc (size_t count, size_t size);
extern "C" void* __libc_realloc (void* p, size_t size);
extern "C" void* __libc_memalign (size_t alignment, size_t size);
extern "C" void __libc_free (void* p);

namespace
{
// Both atomics are constant-initialised, so allocations made before main find them valid. The flag
// keeps set-up and reporting out of the total.
std::atomic<bool> counting { false };
std::atomic<long long> bytesAllocated { 0 };

void note (size_t size)
{
    // Relaxed order is enough because just the sum matters and no other data is published through
    // it.
    if (counting.load (std::memory_order_relaxed))
        bytesAllocated.fetch_add ((long long) size, std::memory_order_relaxed);
}
} // namespace

extern "C" void* malloc (size_t size)
{
    note (size);
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    note (count * size);
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    // The full new size is noted, not the growth: resizing a block from 100 to 150 bytes adds 150.
    note (size);
    return __libc_realloc (p, size);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    note (size);
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    note (size);
    return __libc_memalign (alignment, size);
}

// Failure is reported through the return value, as POSIX asks, and *out is left untouched then.
extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    note (size);
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void free (void* p)
{
    __libc_free (p);
}

void* operator new (size_t size)
{
    note (size);
    // A zero-byte new must still return a usable pointer, so it asks for 1 byte. Going straight to
    // __libc_malloc rather than malloc keeps the request from being noted twice.
    void* p = __libc_malloc (size > 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* operator new[] (size_t size)
{
    // The array form leaves noting to the scalar form, so its bytes are counted once.
    return operator new (size);
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    note (size);
    return __libc_malloc (size > 0 ? size : 1);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

void operator delete (void* p) noexcept
{
    __libc_free (p);
}

void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}

void operator delete (void* p, size_t) noexcept
{
    __libc_free (p);
}

void operator delete[] (void* p, size_t) noexcept
{
    __libc_free (p);
}

namespace
{
constexpr int channels = 2;

// Parameter indexes passed to GetParam; the settings table in BM_VmRestC pairs each with its
// value.
enum Record
{
    RecTarvexEnable = 3,
    RecHumEnable = 5,
    RecHumFreq = 6,
    RecHumHarm = 7,
    RecBuzzEnable = 9,
    RecBuzzFreq = 10,
    RecLoEnable = 12,
    RecLoFreq = 13,
    RecHiEnable = 14,
    RecHiFreq = 15
};

// Program noise with a 50 Hz hum and a 100 Hz buzz, one second of it.
std::vector<std::vector<float>> MakeInput (float fs)
{
    const size_t length = (size_t) fs;
    std::vector<std::vector<float>> in (channels, std::vector<float> (length));
    // The fixed seed gives the same noise on every run, so timings compare like with like.
    std::mt19937 gen (17);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / fs;
            double v = noise (gen);
            // Ten partials from 50 to 500 Hz. Adding c to the phase makes the hum differ between
            // left and right, while the buzz below is in phase on both.
            for (int k = 1; k <= 10; ++k)
                v += 0.02 * std::sin (2.0 * 3.14159265358979 * 50.0 * k * t + 0.4 * k + c);
            v += 0.05 * std::sin (2.0 * 3.14159265358979 * 100.0 * t);
            in[(size_t) c][i] = (float) v;
        }
    return in;
}

void BM_VmRestC (benchmark::State& state)
{
    const float fs = (float) state.range (0);
    const int block = (int) state.range (1);
    const bool analyser = state.range (2) != 0;

    VmRestC container;
    VmfxContext* context = container.InitContext();
    // The rate and channel counts have to be in the context before CreateEffect receives it.
    context->sampRate = fs;
    context->numIn = channels;
    context->numOut = channels;
    if (! container.CreateEffect (context))
    {
        state.SkipWithError ("CreateEffect refused the context");
        return;
    }
    const std::pair<int, float> settings[] = {
        { RecTarvexEnable, 1.0f }, { RecHumEnable, 1.0f }, { RecHumFreq, 50.0f },   { RecHumHarm, 10.0f },
        { RecBuzzEnable, 1.0f },   { RecBuzzFreq, 100.0f }, { RecLoEnable, 1.0f },  { RecLoFreq, 12000.0f },
        { RecHiEnable, 1.0f },     { RecHiFreq, 30.0f },
    };
    for (const auto& s : settings)
        container.GetParam (s.first)->SetValue (s.second);
    container.Dispatcher (OpSetAnalyserMode, analyser ? 1 : 0, 0, nullptr, nullptr);

    const std::vector<std::vector<float>> in = MakeInput (fs);
    std::vector<std::vector<float>> out (channels, std::vector<float> (in[0].size()));
    const size_t length = in[0].size();
    size_t pos = 0;
    auto processBlock = [&] {
        // A block that would cross the end restarts at 0. With 48000 samples and blocks of 512, 93
        // blocks fit (47616 samples) and the last 384 samples are never used.
        if (pos + (size_t) block > length)
            pos = 0;
        const float* x[channels] = { in[0].data() + pos, in[1].data() + pos };
        float* y[channels] = { out[0].data() + pos, out[1].data() + pos };
        container.Process (x, y, (uint64_t) block);
        pos += (size_t) block;
    };
    // Every switch has faded in and the notches have settled before timing.
    for (size_t n = 0; n < length; n += (size_t) block)
        processBlock();

    // The counter must see allocations, or its 0 would mean nothing.
    counting.store (true);
    // The vector object and its 100-byte buffer both come from operator new, so a working counter
    // reads at least 100 here.
    std::vector<char>* probe = new std::vector<char> (100);
    delete probe;
    counting.store (false);
    if (bytesAllocated.load() < 100)
    {
        state.SkipWithError ("the allocation counter is not in place");
        return;
    }

    // Clears the probe's bytes, which would otherwise show up in the reported total.
    bytesAllocated.store (0);
    counting.store (true);
    int64_t samples = 0;
    for (auto _ : state)
    {
        processBlock();
        samples += block;
        // processBlock has already advanced pos by one block, so pos - 1 is the last sample
        // written and cannot be negative.
        benchmark::DoNotOptimize (out[0][pos - 1]);
    }
    // Counting stops before the counters are stored, since inserting into that map allocates.
    counting.store (false);
    // kIsRate divides by elapsed time: 480000 samples at 48 kHz are 10 seconds of audio, and
    // handling them in 0.1 seconds reports 100.
    state.counters["xRealTime"] = benchmark::Counter ((double) samples / fs, benchmark::Counter::kIsRate);
    state.counters["BytesAllocated"] = (double) bytesAllocated.load();
    state.SetItemsProcessed (samples);
}
} // namespace

// The lists follow the order of state.range (0) to (2) and give 2 x 2 x 2 = 8 runs.
BENCHMARK (BM_VmRestC)
    ->ArgNames ({ "rate", "block", "analyser" })
    ->ArgsProduct ({ { 48000, 192000 }, { 64, 512 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
