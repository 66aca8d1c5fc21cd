// The DSP-side parameter cell of an effect. Any thread posts a value with
// FxParamPost (lock-free); the owning effect's audio thread takes it at the
// start of a block, when the effect is ready, and runs the callback there.
#pragma once

#include <atomic>
#include <cstdint>

class Fx;
struct FxParam;

// Runs on the audio thread after the cell's value has changed.
typedef void (*FxParamCallback) (FxParam* param, Fx* owner);

struct FxParam
{
    FxParam() = default;
    FxParam (const FxParam&) = delete;
    FxParam& operator= (const FxParam&) = delete;

    float value = 0.0f;               // as the effect uses it; written by the effect's own code only
    int reserved = 0;
    const char* name = "";            // constant text, never owned
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    FxParamCallback callback = nullptr;
    Fx* owner = nullptr;              // the effect whose list holds the cell; may be null

    // The last value posted. Relaxed on its own: the changed flag orders it.
    std::atomic<float> pending { 0.0f };
    // 1 while a posted value waits to be taken.
    std::atomic<int32_t> changed { 0 };
};

// Fills the cell (value = pending = def, flag clear) and, with an owner,
// appends it to the owner's parameter list. With notify set and a callback,
// calls the callback once. A null name stands for the empty text.
void FxParamInit (FxParam* param, Fx* owner, const char* name, float min, float max, float def,
                  FxParamCallback callback, bool notify);

// Any thread: posts value as the pending value and raises the changed flag.
// A NaN is refused; the cell keeps what it had.
void FxParamPost (FxParam* param, float value);

// Audio thread: takes a posted value into the cell when the owner is ready
// (clamped to min..max; callback only when the value changes). Returns true
// when this call cleared the changed flag.
bool FxParamApply (FxParam* param);

// The effect's own code, never across threads: sets the clamped value at once
// and runs the callback when it changed. Pending value and flag stay as they
// are. A NaN is refused.
void FxParamSetNow (FxParam* param, float value);

// value clamped to the cell's range: below min gives min, else at most max.
float FxParamClamp (const FxParam* param, float value);
