// The effect container: the interface through which the plug-in shell drives
// the engine. It owns the processing context, the root effect m_fx and the
// engine parameter records, and runs each host block through the root effect
// with denormals flushed, timing it against its real-time length. A derived
// container creates the effect (CreateEffect). Process runs on the host's
// audio thread; creation, deletion and Reset on its main thread while the host
// is not processing.
#pragma once

#include "dsp/Fx.h"
#include "dsp/FxUIParam.h"
#include "dsp/VmHighResTimer.h"
#include "dsp/VmfxContext.h"

#include <cstdint>

// Engine parameter records of this product's container.
constexpr int VMFXC_NUM_PARAMS = 157;

class VmfxC
{
public:
    // numParams records in their unfilled state; no context, no effect.
    explicit VmfxC (int numParams = VMFXC_NUM_PARAMS);
    // Logs the block statistics at "Info", deletes the effect, the records
    // (with their owned names) and the context.
    virtual ~VmfxC();

    VmfxC (const VmfxC&) = delete;
    VmfxC& operator= (const VmfxC&) = delete;

    // A new context of 48000 Hz, 2 inputs, no side-chain, 2 outputs, owned by
    // the caller until CreateEffect takes it; null when memory is short.
    virtual VmfxContext* InitContext();
    // true when there is no current context or context differs from it.
    virtual bool ContextChanged (const VmfxContext* context) const;
    // true for at most 2 inputs and 2 outputs at a rate above 0 and at most
    // 192000 Hz; any side-chain count.
    virtual bool ContextSupported (const VmfxContext* context) const;
    // Creates m_fx for the context, keeps the context (KeepContext) and fills
    // the records; false, with nothing changed, for a context it refuses.
    virtual bool CreateEffect (VmfxContext* context) = 0;
    // Deletes the effect and the context, and releases the records' owned
    // names. No record may be set until the next CreateEffect fills them.
    virtual void DeleteEffect();
    // Audio thread: n samples through the root effect, in place allowed,
    // with flush-to-zero and denormals-are-zero on; times the block and counts
    // it as an overrun when it took longer than n / sample rate. Without an
    // effect the buffers stay as they are and nothing is counted.
    virtual void Process (const float* const* inputs, float* const* outputs, uint64_t n);
    // Ends interpolation, runs queued commands and clears the effect's state.
    virtual void Reset();
    virtual int NumParams() const;
    // No caller in this product: -1 and true here.
    virtual int QueryInt() const;
    // Data requests of the editor; 0 here.
    virtual int Dispatcher (int opcode, int index, int64_t value, void* out, int* count, float opt = 0.0f);
    // Latency of the effect in samples; 0 here.
    virtual int GetLatency() const;
    virtual bool QueryFlag() const;
    // Sets the side-chain count of the effect and of the context, both
    // clamped as the effect clamps it (0 .. FX_MAX_CHANNELS - inputs).
    virtual void SetNumSideChain (int n);

    // Record i; null outside 0..NumParams() - 1.
    FxUIParam* GetParam (int i) const;
    // The context CreateEffect kept; null before and after DeleteEffect.
    VmfxContext* GetContext() const { return m_context; }
    Fx* GetEffect() const { return m_fx; }

    // Seconds in the root effect per block, samples per block, and blocks that
    // overran; kept over the container's whole life.
    const VmHighResTimer& GetBlockTimes() const { return m_blockTimes; }
    const RunningStats& GetBlockLengths() const { return m_blockLengths; }
    int GetOverruns() const { return m_overruns; }

protected:
    // For CreateEffect: takes ownership of the accepted context, deleting any
    // other one held before.
    void KeepContext (VmfxContext* context);

    VmfxContext* m_context = nullptr;
    Fx* m_fx = nullptr;

private:
    float blockRate() const;

    int m_numParams = 0;
    FxUIParam* m_params = nullptr;
    VmHighResTimer m_blockTimes;
    RunningStats m_blockLengths;
    int m_overruns = 0;
};
