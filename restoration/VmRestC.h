// The engine container of this product: builds the restoration chain for an
// accepted context, fills the engine parameter records that point at the
// chain's cells, and answers the editor's data requests through its
// dispatcher. CreateEffect, DeleteEffect and Reset run on the host's main
// thread, Process on its audio thread, Dispatcher on the editor's thread.
#pragma once

#include "dsp/VmfxC.h"

#include <cstdint>

class RestFx;

// Opcodes of VmRestC::Dispatcher.
enum VmRestOpcode
{
    OpGetOutputLevels = 121,     // out: VmRestOutputLevels, read-and-reset
    OpGetGateLevels = 122,
    OpGetGateGain = 123,
    OpReadLevelEvents = 124,
    OpReadGateEvents = 125,
    OpGetNoiseSpectSize = 126,
    OpGetNoiseInputSpect = 127,
    OpGetNoiseLearnSpect = 128,
    OpGetNoiseFloorSpect = 129,
    OpGetAnalyserSize = 130,     // out: SpectDataSize {FFT size, rows}
    OpGetAnalyserSpect = 131,    // out: float* per row; count: floats each row holds
    OpSetAnalyserMode = 132,     // index: on; value (low 32 bits): before the hum stage
    OpGetLearnDone = 133,
    OpGetLearnedFloor = 134
};

// Out record of OpGetOutputLevels.
struct VmRestOutputLevels
{
    float left;    // dB
    float right;   // dB
    int valid;     // 1 when a block was metered since the last reading
};

// Engine records filled by this build: the chain's frame and the hum road.
constexpr int VMRESTC_FILLED_RECORDS = 18;
// Learned noise floors: 31 bands of the left channel, then 31 of the right.
constexpr int VMRESTC_LEARNED_FLOORS = 62;

class VmRestC : public VmfxC
{
public:
    // No chain yet; 157 unfilled records, learned floors at -160 dB.
    VmRestC();
    ~VmRestC() override;

    // Builds the chain for the context (sample rate, input channels) and fills
    // records 0 to 17; a chain held before is deleted first. False, with
    // nothing changed, for a context that is not supported or has no input.
    bool CreateEffect (VmfxContext* context) override;
    // Deletes the chain and the context (VmfxC) and the spectrum copy buffer.
    void DeleteEffect() override;
    int QueryInt() const override;
    // Editor data requests: output levels (121), analyser size (130) and
    // spectrum (131), analyser mode (132). The spectrum request copies at
    // most *count floats into each row and stores the number copied there;
    // without count nothing is copied. Returns 1 when a spectrum was copied,
    // else 0; without a chain always 0.
    int Dispatcher (int opcode, int index, int64_t value, void* out, int* count, float opt = 0.0f) override;
    // Samples; 0.
    int GetLatency() const override;
    bool QueryFlag() const override;

    // The chain, or null before CreateEffect and after DeleteEffect.
    RestFx* GetChain() const;

    const float* GetLearnedFloors() const { return learnedFloors; }
    bool IsLearnDone() const { return learnDone; }

private:
    void fillRecords (RestFx* chain);
    int readSpectrum (float* const* rows, int* count);
    void freeSpectrumCopy();

    float learnedFloors[VMRESTC_LEARNED_FLOORS];
    int latency = 0;
    bool learnDone = false;
    // One spectrum of the analyser, for requests whose rows hold fewer bins.
    float* spectrumCopy = nullptr;
    float* spectrumCopyRows[2] = {};
};
