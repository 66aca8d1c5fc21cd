/*
 * Hands a float from a posting thread to the audio thread through two atomics, the number and a
 * flag saying that it waits. FxParamPost stores the number before raising the flag, and
 * FxParamApply clears the flag before reading the number, so a post landing in between raises the
 * flag again for the next call. Several posts before one apply collapse into the last. The plain
 * value field has no synchronisation, so FxParamInit and FxParamSetNow must not run beside
 * FxParamApply.
 */
#include "dsp/FxParam.h"

#include "dsp/Fx.h"

#include <cmath>

static_assert (std::atomic<float>::is_always_lock_free, "posting a parameter must not take a lock");
static_assert (std::atomic<int32_t>::is_always_lock_free, "posting a parameter must not take a lock");

float FxParamClamp (const FxParam* param, float value)
{
    // A NaN fails both comparisons and would come out as max, which is why the callers here test
    // for NaN first.
    if (value < param->min)
        return param->min;
    return value < param->max ? value : param->max;
}

void FxParamInit (FxParam* param, Fx* owner, const char* name, float min, float max, float def,
                  FxParamCallback callback, bool notify)
{
    param->value = def;
    param->reserved = 0;
    param->name = name != nullptr ? name : "";
    param->min = min;
    param->max = max;
    param->def = def;
    param->callback = callback;
    param->owner = owner;
    param->pending.store (def, std::memory_order_relaxed);
    param->changed.store (0, std::memory_order_relaxed);

    if (owner != nullptr)
        owner->AppendParam (param);

    if (notify && callback != nullptr)
        callback (param, owner);
}

void FxParamPost (FxParam* param, float value)
{
    if (std::isnan (value))
        return;
    param->pending.store (value, std::memory_order_relaxed);
    // The exchange publishes the store above to the reader's compare-exchange.
    param->changed.exchange (1, std::memory_order_seq_cst);
}

bool FxParamApply (FxParam* param)
{
    if (param->changed.load (std::memory_order_relaxed) == 0)
        return false;
    // Tested before the flag is touched: while the owner is not ready, the posted value stays
    // waiting for a later call.
    if (param->owner != nullptr && ! param->owner->ReadyForParamChange())
        return false;

    int32_t expected = 1;
    if (! param->changed.compare_exchange_strong (expected, 0, std::memory_order_seq_cst))
        return false;

    const float posted = param->pending.load (std::memory_order_relaxed);
    if (std::isnan (posted))
        return true;

    const float v = FxParamClamp (param, posted);
    // != also treats a NaN current value as different.
    if (v != param->value)
    {
        param->value = v;
        if (param->callback != nullptr)
            param->callback (param, param->owner);
    }
    return true;
}

void FxParamSetNow (FxParam* param, float value)
{
    if (std::isnan (value))
        return;
    const float v = FxParamClamp (param, value);
    if (v != param->value)
    {
        param->value = v;
        if (param->callback != nullptr)
            param->callback (param, param->owner);
    }
}
