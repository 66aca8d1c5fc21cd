// Speed of a stereo bank of ten notch sections (50 Hz and its harmonics, 0.1
// octave wide, 48 kHz) built from EqObjInterp, in 256-sample blocks. The
// "x_realtime" counter is how many times faster than real time it runs.
#include "dsp/EqObjInterp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kSections = 10;
constexpr int kBlock = 256;

struct NotchBank
{
    EqObjInterp* sections[kSections];

    explicit NotchBank (float f0)
    {
        for (int k = 0; k < kSections; ++k)
        {
            sections[k] = EqObjInterpCreate (BIQUAD_NOTCH, 2);
            EqObjInterpSetInterpLength (sections[k], 480);
            EqObjInterpSetParams (sections[k], Params (f0, k), false);
        }
    }
    ~NotchBank()
    {
        for (EqObjInterp* s : sections)
            EqObjInterpDelete (s);
    }

    static BiquadParams Params (float f0, int k)
    {
        return { kRate, (float) (k + 1) * f0, 0.1f, 0.0f, 1.0f };
    }

    void SetBase (float f0)
    {
        for (int k = 0; k < kSections; ++k)
            EqObjInterpSetParams (sections[k], Params (f0, k), true);
    }

    void Process (float* const* bufs, int n)
    {
        for (EqObjInterp* s : sections)
            EqObjInterpProcess (s, bufs, bufs, n);
    }
};

// Runs the bank in 256-sample stereo blocks; glideEvery > 0 moves the base
// frequency every glideEvery blocks, so a coefficient interpolation runs.
void RunBank (benchmark::State& state, int glideEvery)
{
    NotchBank bank (50.0f);
    std::vector<float> left (kBlock), right (kBlock);
    for (int i = 0; i < kBlock; ++i)
        left[i] = right[i] = 0.1f * (float) std::sin (0.05 * i);
    float* bufs[2] = { left.data(), right.data() };
    int64_t samples = 0;
    int64_t block = 0;
    bool up = false;
    for (auto _ : state)
    {
        if (glideEvery > 0 && block++ % glideEvery == 0)
        {
            up = !up;
            bank.SetBase (up ? 50.5f : 50.0f);
        }
        bank.Process (bufs, kBlock);
        benchmark::ClobberMemory();
        samples += kBlock;
    }
    state.SetItemsProcessed (samples);
    state.counters["x_realtime"] = benchmark::Counter ((double) samples / kRate, benchmark::Counter::kIsRate);
}

void BM_NotchBankSteady (benchmark::State& state)
{
    RunBank (state, 0);
}
BENCHMARK (BM_NotchBankSteady);

// A glide every two blocks (about 10 ms).
void BM_NotchBankGliding (benchmark::State& state)
{
    RunBank (state, 2);
}
BENCHMARK (BM_NotchBankGliding);
} // namespace
