// Cost of the band limiter: one row-0 elliptic cascade (5 sections) on a
// stereo block, the whole band limiter with both filters on and steady, and
// the band limiter during a cross-fade. The "realtime" counter is seconds of
// 48 kHz audio processed per second: the multiple of real time.
#include "dsp/BandLimitFilter.h"
#include "dsp/BiquadCascade.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int channels = 2;
constexpr int block = 512;
constexpr double rate = 48000.0;

struct Buffers
{
    std::vector<float> left = std::vector<float> (block), right = std::vector<float> (block);
    float* io[channels] = { left.data(), right.data() };

    Buffers()
    {
        for (int i = 0; i < block; ++i)
        {
            left[i] = (float) std::sin (0.05 * i);
            right[i] = (float) std::cos (0.031 * i);
        }
    }
};

// Runs processBlock on the same stereo block for every iteration and sets
// the counters.
template <typename ProcessBlock>
void runBlocks (benchmark::State& state, ProcessBlock processBlock)
{
    Buffers b;
    for (auto _ : state)
    {
        processBlock (b.io);
        benchmark::DoNotOptimize (b.left.data());
        benchmark::ClobberMemory();
    }
    const double samples = (double) state.iterations() * block;
    state.SetItemsProcessed ((int64_t) samples * channels);
    state.counters["realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void BM_Row0Cascade (benchmark::State& state)
{
    BiquadCascade* cascade = BiquadCascadeCreate (channels, 5);
    BiquadCascadeLoad (cascade, BandLimitTypeTable[0].design.lowpass[100]);
    runBlocks (state, [&] (float* const* io) { BiquadCascadeProcess (cascade, io, io, block); });
    BiquadCascadeDestroy (cascade);
}
BENCHMARK (BM_Row0Cascade);

void BM_BandLimitSteady (benchmark::State& state)
{
    BandLimitFilter* f = BandLimitCreate (channels, (float) rate);
    BandLimitSetHighpassFreq (f, 80.0f, false);
    BandLimitSetLowpassFreq (f, 12000.0f, false);
    BandLimitSetHighpassEnable (f, true, false);
    BandLimitSetLowpassEnable (f, true, false);
    runBlocks (state, [&] (float* const* io) { BandLimitProcess (f, io, io, block); });
    BandLimitDestroy (f);
}
BENCHMARK (BM_BandLimitSteady);

// Every block starts a new low-pass cross-fade: two cascades and the ramps.
void BM_BandLimitFading (benchmark::State& state)
{
    BandLimitFilter* f = BandLimitCreate (channels, (float) rate);
    BandLimitSetFadeLength (f, block);
    BandLimitSetLowpassFreq (f, 12000.0f, false);
    BandLimitSetLowpassEnable (f, true, false);
    bool high = false;
    runBlocks (state, [&] (float* const* io) {
        BandLimitSetLowpassFreq (f, high ? 12000.0f : 6000.0f, true);
        high = !high;
        BandLimitProcess (f, io, io, block);
    });
    BandLimitDestroy (f);
}
BENCHMARK (BM_BandLimitFading);
} // namespace
