/*
 * The base of an effect wrapper: it owns the effect object, the context it runs with and an array
 * of parameter records, and passes audio to the effect while measuring each block. The context
 * kept through KeepContext supplies the rate for the overrun test, with the effect's own rate as
 * fallback. Block lengths, times and overruns gather over the object's life and are logged by the
 * destructor. Without an effect, processing and reset do nothing.
 */
#include "dsp/VmfxC.h"

#include "dsp/AllocHooks.h"
#include "dsp/DenormalGuard.h"
#include "dsp/VmLog.h"

#include <new>

namespace
{
const char* const tag = "VmfxC";
constexpr float maxSampleRate = 192000.0f;
constexpr int maxChannels = 2;
}

VmfxC::VmfxC (int numParams)
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (tag, "VmfxC constructor");

    if (numParams > 0)
    {
        m_params = static_cast<FxUIParam*> (DspCalloc (sizeof (FxUIParam) * (size_t) numParams));
        if (m_params != nullptr)
        {
            // The block is raw zeroed memory, so each record is constructed in place; the
            // destructor has to mirror this with explicit destructor calls before DspFree.
            for (int i = 0; i < numParams; ++i)
                new (m_params + i) FxUIParam();
            // Set after the loop, so the count covers constructed records only.
            m_numParams = numParams;
        }
        else if (VmLogLevel >= VM_LOG_CRITICAL)
        {
            VmLogCritical (tag, "no memory for %d parameter records", numParams);
        }
    }
}

VmfxC::~VmfxC()
{
    if (VmLogLevel >= VM_LOG_INFO)
    {
        VmLogInfo (tag, "~VmfxC()");
        VmLogInfo (tag, "buffer lengths: count %d min %g max %g avg %g", m_blockLengths.GetCount(),
                   m_blockLengths.GetMin(), m_blockLengths.GetMax(), m_blockLengths.GetAverage());
        const RunningStats& times = m_blockTimes.GetStats();
        VmLogInfo (tag, "buffer times: count %d min %g max %g avg %g ms numOver %d", times.GetCount(),
                   times.GetMin() * 1000.0, times.GetMax() * 1000.0, times.GetAverage() * 1000.0, m_overruns);
    }

    // Runs this class's DeleteEffect: the derived part is already gone.
    if (m_fx != nullptr)
        VmfxC::DeleteEffect();

    for (int i = 0; i < m_numParams; ++i)
        m_params[i].~FxUIParam();
    DspFree (m_params);
    m_params = nullptr;
    m_numParams = 0;

    // DeleteEffect has already cleared this pointer if it ran; the line matters for a context kept
    // without an effect.
    delete m_context;
    m_context = nullptr;
}

VmfxContext* VmfxC::InitContext()
{
    return new VmfxContext();
}

bool VmfxC::ContextChanged (const VmfxContext* context) const
{
    if (context == nullptr)
        return false;
    // A null context is no change, while any context differs when none is kept yet.
    return m_context == nullptr || ! context->Equals (m_context);
}

bool VmfxC::ContextSupported (const VmfxContext* context) const
{
    // A rate of 0, below 0 or NaN would make every time in the effect
    // meaningless; negative channel counts would index outside the buffers.
    return context != nullptr && context->numIn >= 0 && context->numIn <= maxChannels && context->numOut >= 0
           && context->numOut <= maxChannels && context->sampRate > 0.0f && context->sampRate <= maxSampleRate;
}

// Drops the effect, the parameter names and the context, but the parameter records stay until
// destruction. Both pointers are nulled, so a second call deletes nothing twice.
void VmfxC::DeleteEffect()
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (tag, "DeleteEffect()");

    delete m_fx;
    m_fx = nullptr;

    for (int i = 0; i < m_numParams; ++i)
        m_params[i].ReleaseName();

    delete m_context;
    m_context = nullptr;
}

void VmfxC::Process (const float* const* inputs, float* const* outputs, uint64_t n)
{
    DenormalGuard guard;
    const int64_t start = VmHighResTimer::ReadCounter();
    // Leaves the outputs unwritten and the statistics unchanged.
    if (m_fx == nullptr)
        return;

    m_fx->DoProcess (inputs, outputs, (int64_t) n);

    const double elapsed = VmHighResTimer::TicksToSeconds (VmHighResTimer::ReadCounter() - start);
    m_blockTimes.GetStats().Add (elapsed);

    // An empty block (a host's parameter flush) has no real-time length to
    // overrun.
    const float rate = blockRate();
    // The block's real-time length in seconds: 480 samples at 48000 Hz allow 0.01 s, so 0.012 s
    // counts as an overrun.
    const float expected = (float) n / rate;
    if (n > 0 && elapsed > expected)
    {
        if (VmLogLevel >= VM_LOG_DETAILED)
            VmLogDetailed (tag, "overrun detected: %lld samps took %g ms, expected < %g ms", (long long) n,
                           elapsed * 1000.0, (double) ((float) n * 1000.0f / rate));
        ++m_overruns;
    }

    m_blockLengths.Add ((double) n);
}

void VmfxC::Reset()
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (tag, "Reset()");
    if (m_fx != nullptr)
        m_fx->Reset();
}

int VmfxC::NumParams() const
{
    return m_numParams;
}

int VmfxC::QueryInt() const
{
    return -1;
}

int VmfxC::Dispatcher (int, int, int64_t, void*, int*, float)
{
    return 0;
}

int VmfxC::GetLatency() const
{
    return 0;
}

bool VmfxC::QueryFlag() const
{
    return true;
}

void VmfxC::SetNumSideChain (int n)
{
    // The context keeps what the effect keeps, so the two never disagree.
    if (m_fx != nullptr)
    {
        m_fx->SetNumSideChain (n);
        // Reads back what the effect accepted, which may differ from the request; that value goes
        // into the context.
        n = m_fx->GetNumSc();
    }
    else if (m_context != nullptr)
        n = Fx::ClampSideChain (m_context->numIn, n);
    if (m_context != nullptr)
        m_context->numSc = n;
}

FxUIParam* VmfxC::GetParam (int i) const
{
    return i >= 0 && i < m_numParams ? m_params + i : nullptr;
}

void VmfxC::KeepContext (VmfxContext* context)
{
    // Takes ownership and frees the previous context with delete, so the new one must come from
    // new, as in InitContext. Passing the kept pointer again must not free it; passing null just
    // drops the old one.
    if (m_context != context)
        delete m_context;
    m_context = context;
}

float VmfxC::blockRate() const
{
    // Without a context the effect is used untested, so one of the two must exist; Process ensures
    // this by returning early when there is no effect.
    return m_context != nullptr ? m_context->sampRate : m_fx->GetSampleRate();
}
