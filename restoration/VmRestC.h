// The engine container of this product: builds the restoration chain for an
// accepted context, fills the engine parameter records that point at the
// chain's cells and at its modules' cells, keeps the noise floors the noise
// reducer learned, and answers data requests (meters, meter events, spectra,
// learned floors) through its dispatcher. CreateEffect, DeleteEffect and
// Reset run on the host's main thread, Process on its audio thread (where the
// learn-complete handler also runs), Dispatcher on the editor's thread.
#pragma once

#include "dsp/SpectData.h"
#include "dsp/VmfxC.h"

#include <atomic>
#include <cstdint>

class RestFx;

// Opcodes of VmRestC::Dispatcher.
enum VmRestOpcode
{
    OpGetOutputLevels = 121,     // out: VmRestOutputLevels, read-and-reset
    OpGetGateLevels = 122,       // out: VmRestLevelRange, the gate detector's levels, read-and-reset
    OpGetGateGain = 123,         // out: VmRestLevelRange, the gate's gains, read-and-reset
    OpReadLevelEvents = 124,     // index: channel; out: MeterEvent[*count]; count: in wanted, out copied
    OpReadGateEvents = 125,      // index: 0; as 124 on the gate queue
    OpGetNoiseSpectSize = 126,   // out: SpectDataSize {FFT size, rows}
    OpGetNoiseInputSpect = 127,  // out: float* per row; count: floats each row holds
    OpGetNoiseLearnSpect = 128,  // as 127
    OpGetNoiseFloorSpect = 129,  // as 127
    OpGetAnalyserSize = 130,     // out: SpectDataSize {FFT size, rows}
    OpGetAnalyserSpect = 131,    // out: float* per row; count: floats each row holds
    OpSetAnalyserMode = 132,     // index: on; value (low 32 bits): before the hum stage
    OpGetLearnDone = 133,        // out: int, 1 once after a completed learn
    OpGetLearnedFloor = 134      // index: 0 .. 61; out: float, dB
};

// Out record of OpGetOutputLevels.
struct VmRestOutputLevels
{
    float left;    // dB
    float right;   // dB
    int valid;     // 1 when a block was metered since the last reading
};

// Out record of OpGetGateLevels and OpGetGateGain: the two values are
// written only when valid is 1.
struct VmRestLevelRange
{
    float min;     // dB
    float max;     // dB
    int valid;     // 1 when samples were processed since the last reading
};

// Records of the chain's frame and hum road (0 .. 17); those of the other
// stages follow.
constexpr int VMRESTC_HUM_ROAD_RECORDS = 18;
// Learned noise floors: 31 bands of the left channel, then 31 of the right.
constexpr int VMRESTC_LEARNED_FLOORS = 62;

class VmRestC : public VmfxC
{
public:
    // No chain yet; 157 unfilled records, learned floors at -160 dB.
    VmRestC();
    ~VmRestC() override;

    // Builds the chain for the context (sample rate, input channels), installs
    // the learn-complete handler and fills the 157 records; a chain held
    // before is deleted once the new one stands. False, with nothing changed,
    // for a context that is not supported or has no input, or when the chain
    // cannot be built (memory).
    bool CreateEffect (VmfxContext* context) override;
    // Deletes the chain and the context (VmfxC) and the spectrum copy buffers.
    void DeleteEffect() override;
    int QueryInt() const override;
    // Data requests: see VmRestOpcode. The spectrum requests copy at most
    // *count floats into each row and store the number copied there; without
    // count nothing is copied. Returns 1 when a spectrum was copied, else 0;
    // without a chain always 0.
    int Dispatcher (int opcode, int index, int64_t value, void* out, int* count, float opt = 0.0f) override;
    // Samples; 0.
    int GetLatency() const override;
    bool QueryFlag() const override;

    // The chain, or null before CreateEffect and after DeleteEffect.
    RestFx* GetChain() const;

    // Learned floor k (0 .. 61), dB; -160 outside.
    float GetLearnedFloor (int k) const;
    bool IsLearnDone() const { return learnDone.load (std::memory_order_acquire); }

    // The noise reducer's learn-complete handler (audio thread): copies its
    // band floors into the learned floors, then raises learn done.
    static void LearnComplete (void* container);
    // Change callback of the "Noise learn" record: switching it off forgets a
    // completed learn not yet read.
    static void NoiseLearnChanged (FxUIParam* record, void* container, float value);

private:
    typedef bool (*SpectReader) (void* source, float* const* rows);

    void fillRecords (RestFx* chain);
    void fillFamily (int first, const char* pattern, int count, const FxUIParamType* type, FxParam* targets);
    int readSpectrum (SpectDataSize size, SpectReader read, void* source, float* const* copyRows, float* const* rows,
                      int* count);
    void freeSpectrumCopies();

    std::atomic<float> learnedFloors[VMRESTC_LEARNED_FLOORS];
    int latency = 0;
    std::atomic<bool> learnDone { false };
    // One spectrum of the analyser and one of the noise reducer, for requests
    // whose rows hold fewer bins.
    float* spectrumCopy = nullptr;
    float* spectrumCopyRows[2] = {};
    float* noiseCopy = nullptr;
    float* noiseCopyRows[2] = {};
};
