// Cost of the effect bases' per-block entry: cutting host blocks into fixed
// internal blocks, the interpolating effect's steady path, and the parameter
// pass when nothing was posted. Items are samples (or parameters) per second.
#include "dsp/InterpFx.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int channels = 2;
constexpr int64_t internalBlock = 256;

// Adds a constant, so the pointer walk and call pattern are measured with a
// minimal body.
class OffsetFx : public Fx
{
public:
    OffsetFx (int64_t blockSize, int numParams)
        : Fx (48000.0f, channels, channels, "OffsetFx"),
          cells ((size_t) numParams)
    {
        if (blockSize > 0)
        {
            SetBlockSize (blockSize);
            SetFixedBlocks (true);
        }
        for (FxParam& p : cells)
            FxParamInit (&p, this, "p", 0.0f, 1.0f, 0.0f, nullptr, false);
    }
    ~OffsetFx() override = default;

    void Process (const float* const* in, float* const* out, int64_t n) override
    {
        for (int c = 0; c < channels; ++c)
            for (int64_t i = 0; i < n; ++i)
                out[c][i] = in[c][i] + 1.0e-3f;
    }

    std::vector<FxParam> cells;
};

class SteadyInterpFx : public InterpFx
{
public:
    SteadyInterpFx() : InterpFx (48000.0f, channels, channels, "SteadyInterpFx")
    {
        SetBlockSize (internalBlock);
        SetFixedBlocks (true);
        SetInterpLength (480);
    }

    void ProcessInterp (const float* const* in, float* const* out, int64_t n) override { ProcessSteady (in, out, n); }
    void ProcessSteady (const float* const* in, float* const* out, int64_t n) override
    {
        for (int c = 0; c < channels; ++c)
            for (int64_t i = 0; i < n; ++i)
                out[c][i] = in[c][i] + 1.0e-3f;
    }
};

struct Buffers
{
    explicit Buffers (int64_t n) : data (channels, std::vector<float> ((size_t) n, 0.25f))
    {
        for (int c = 0; c < channels; ++c)
            pointers[c] = data[(size_t) c].data();
    }
    std::vector<std::vector<float>> data;
    float* pointers[channels];
};

template <typename Effect>
void runHostBlocks (benchmark::State& state, Effect& fx)
{
    const int64_t hostBlock = state.range (0);
    Buffers buffers (hostBlock);
    for (auto _ : state)
    {
        fx.DoProcess (buffers.pointers, buffers.pointers, hostBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * hostBlock);
}
} // namespace

// Fixed internal blocks of 256 over host blocks that are shorter, longer and
// not a multiple of them.
static void BM_FixedBlockDispatch (benchmark::State& state)
{
    OffsetFx fx (internalBlock, 0);
    runHostBlocks (state, fx);
}
BENCHMARK (BM_FixedBlockDispatch)->Arg (64)->Arg (200)->Arg (512)->Arg (4096);

// The same body called once per host block, for comparison.
static void BM_WholeBlockDispatch (benchmark::State& state)
{
    OffsetFx fx (0, 0);
    runHostBlocks (state, fx);
}
BENCHMARK (BM_WholeBlockDispatch)->Arg (64)->Arg (512);

static void BM_InterpFxSteadyDispatch (benchmark::State& state)
{
    SteadyInterpFx fx;
    runHostBlocks (state, fx);
}
BENCHMARK (BM_InterpFxSteadyDispatch)->Arg (64)->Arg (512);

// Parameter pass with nothing posted over as many cells as the chain holds,
// on an empty host block so only the pass is timed.
static void BM_ParamApplyIdle (benchmark::State& state)
{
    const int numParams = (int) state.range (0);
    OffsetFx fx (internalBlock, numParams);
    for (auto _ : state)
    {
        fx.DoProcess (nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * numParams);
}
BENCHMARK (BM_ParamApplyIdle)->Arg (16)->Arg (139);

// One cell posted before every pass, as under host automation.
static void BM_ParamApplyOnePosted (benchmark::State& state)
{
    const int numParams = (int) state.range (0);
    OffsetFx fx (internalBlock, numParams);
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v > 0.5f ? 0.0f : 1.0f;
        FxParamPost (&fx.cells[(size_t) numParams / 2], v);
        fx.DoProcess (nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * numParams);
}
BENCHMARK (BM_ParamApplyOnePosted)->Arg (139);
