// Cost of one analyser spectrum: a hop of stereo input (mixed to one row, as
// the chain runs it) pushed in 256-sample blocks, ending in one analysis.
// "xRealTime" is the audio time analysed per second of processing at 48 kHz.
#include "dsp/SpectAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void spectrumPerHop (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const int hop = n / 2;
    const int block = 256;
    SpectAnalyzer* analyser = SpectAnalyzerCreate (SpectAnalyzerSettings { n, n, 2, false, true }, 2);
    if (analyser == nullptr)
    {
        state.SkipWithError ("no analyser");
        return;
    }
    std::vector<float> left ((size_t) hop), right ((size_t) hop);
    for (int i = 0; i < hop; ++i)
    {
        left[(size_t) i] = (float) sin (0.01 * i);
        right[(size_t) i] = (float) cos (0.013 * i);
    }
    std::vector<float> row ((size_t) n / 2 + 1);
    float* rows[1] = { row.data() };

    for (auto _ : state)
    {
        for (int from = 0; from < hop; from += block)
        {
            const float* inputs[2] = { left.data() + from, right.data() + from };
            SpectAnalyzerPush (analyser, inputs, block);
        }
        benchmark::DoNotOptimize (SpectAnalyzerRead (analyser, rows));
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) hop / 48000.0 * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
    SpectAnalyzerDelete (analyser);
}
}

BENCHMARK (spectrumPerHop)->Arg (32768)->Arg (131072)->Unit (benchmark::kMicrosecond);
