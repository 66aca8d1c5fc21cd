// The effect base: rate, channel counts, parameter cells and the per-block
// entry DoProcess (audio thread), which applies posted values and runs the
// effect, optionally in fixed internal blocks. Reset: main thread, host idle.
#pragma once

#include "dsp/FxParam.h"

#include <cstdint>

// Most channel pointers an effect addresses, inputs (main + side-chain) and
// outputs each.
constexpr int FX_MAX_CHANNELS = 4;

// The cells an effect declares, in the order of their FxParamInit calls.
struct FxParamList
{
    const char* name = "";
    int capacity = 0;
    int count = 0;
    FxParam** params = nullptr;   // capacity entries, from DspCalloc
};

class Fx
{
public:
    // name: constant text, null for none. numIn and numOut are clamped to
    // 0..FX_MAX_CHANNELS.
    Fx (float sampleRate, int numIn, int numOut, const char* name);
    virtual ~Fx() = 0;

    Fx (const Fx&) = delete;
    Fx& operator= (const Fx&) = delete;

    // Deactivates the effect and clears its state; the next DoProcess starts
    // like the first one.
    virtual void Reset();
    // The signal processing: n samples from inputs (main, then side-chain
    // channels) to outputs. In fixed-block mode n is at most the block size.
    virtual void Process (const float* const* inputs, float* const* outputs, int64_t n) = 0;
    // Called after every Process when post-processing is on.
    virtual void PostProcess (const float* const* inputs, float* const* outputs, int64_t n) {}
    // Called at the start of every internal block in aligned fixed-block mode.
    virtual void BlockStart() {}
    // true before the first block after construction or Reset; false by Reset.
    virtual void SetActive (bool active) {}
    // Zeroes filter and delay state; by default ClearBuffers.
    virtual void ClearState() { ClearBuffers(); }
    virtual void ClearBuffers() {}
    virtual void NumSideChainChanged() {}
    // false holds posted parameter values back until a later block.
    virtual bool ReadyForParamChange() { return true; }
    virtual void SpareHook() {}

    // Audio thread, once per host block of n samples: applies posted values
    // in list order, activates the effect, then runs Process over the block
    // (in internal blocks in fixed-block mode). A negative n counts as 0.
    void DoProcess (const float* const* inputs, float* const* outputs, int64_t n);

    // Internal block length in samples, at least 1.
    void SetBlockSize (int64_t n);
    // Side-chain input count, clamped so that numIn + numSc stays within
    // FX_MAX_CHANNELS; then NumSideChainChanged.
    void SetNumSideChain (int n);
    // n clamped to 0 .. FX_MAX_CHANNELS - numInputs, the side-chain count an
    // effect with numInputs main inputs keeps.
    static int ClampSideChain (int numInputs, int n);
    // Returns the previous value.
    bool SetInterpAllowed (bool allowed);

    // Appends a cell to the parameter list, growing it when full; false when
    // the list cannot grow (the cell then never takes posted values).
    // FxParamInit calls it.
    bool AppendParam (FxParam* param);

    float GetSampleRate() const { return sampleRate; }
    int GetNumIn() const { return numIn; }
    int GetNumOut() const { return numOut; }
    int GetNumSc() const { return numSc; }
    bool IsActive() const { return active; }
    bool IsInterpAllowed() const { return interpAllowed; }
    const char* GetName() const { return paramList.name; }
    int64_t GetBlockSize() const { return blockSize; }
    int64_t GetBlockPosition() const { return blockPosition; }
    bool UsesFixedBlocks() const { return fixedBlocks; }

    // Cell i of the list; null outside 0..GetNumParams() - 1.
    FxParam* GetParam (int i) const;
    int GetNumParams() const { return paramList.count; }

protected:
    // Set by a derived constructor, with SetBlockSize, for fixed blocks.
    void SetFixedBlocks (bool on) { fixedBlocks = on; }
    // In fixed-block mode: cut every host block afresh, with no BlockStart.
    void SetNoBlockAlignment (bool on) { noBlockAlignment = on; }
    void SetPostProcess (bool on) { postProcess = on; }

    // Main plus side-chain input pointers the effect addresses.
    int NumInputPointers() const { return numIn + numSc; }

private:
    void ProcessFixedBlocks (const float* const* inputs, float* const* outputs, int64_t n);

    FxParamList paramList;
    float sampleRate;
    int numIn;
    int numOut;
    int numSc = 0;
    int64_t blockSize = 0;
    int64_t blockPosition = 0;
    bool active = false;
    bool fixedBlocks = false;
    bool noBlockAlignment = false;
    bool postProcess = false;
    bool interpAllowed = true;
};

// Copies count channel pointers (null entries and a null array give null).
void FxCopyPointers (const float** to, const float* const* from, int count);
void FxCopyPointers (float** to, float* const* from, int count);
// Moves every non-null channel pointer on by n samples.
void FxAdvancePointers (const float** pointers, int count, int64_t n);
void FxAdvancePointers (float** pointers, int count, int64_t n);
