// The hum and buzz module: band limit, harmonic notches and buzz comb on n
// channels (1 or 2), plus, while monitoring, the part it removes on outputs
// n..2n-1. The restoration chain owns one and runs it with DoProcess; the
// processing, the cell callbacks and the commands all run on the audio thread.
#pragma once

#include "dsp/InterpFx.h"
#include "dsp/SampleGuard.h"

#include <cstdint>

struct BandLimitComplement;
struct BandLimitFilter;
struct GainRamp;
struct HumNotchBank;
class DeBuzzFx;

// Internal block length of the module, samples; every work buffer holds one.
constexpr int kHumBuzzBlockSize = 512;
constexpr int kHumBuzzMaxChannels = 2;

// GainRampProcess, out = ramp x in, except that a steady gain of exactly 1
// only copies (nothing when in place). Audio thread; used by the module and
// by the chain.
void RunGainRamp (GainRamp* ramp, const float* const* in, float* const* out, int channels, int n);

class HumBuzz : public InterpFx
{
public:
    // n channels (1 or 2) at sampleRate Hz: n inputs, 2n outputs.
    HumBuzz (float sampleRate, int channels);
    ~HumBuzz() override;

    // Clears the filter and comb state of both paths; settings and gains stay.
    void ClearState() override;
    // Passes the segment length (samples) to the banks, the band-limit fades
    // and the gain ramps.
    void InterpLengthChanged (int64_t length) override;
    // The monitor switch segment: both paths with their fades.
    void ProcessInterp (const float* const* inputs, float* const* outputs, int64_t n) override;
    // Main path, plus the removed part while the monitor is on.
    void ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n) override;

    int GetChannels() const { return channels; }
    bool IsMonitorOn() const { return monitorOn != 0; }

    // The cells the engine records point at, in list order. monitorCell is set
    // by the chain from its own monitor switch.
    FxParam monitorCell;      // 0 / 1
    FxParam humEnable;        // 0 / 1
    FxParam outputGain;       // dB, -12 .. 12
    FxParam monitorGain;      // dB, -12 .. 12
    FxParam humFrequency;     // Hz, 20 .. 200
    FxParam harmonics;        // 1 .. 10
    FxParam humWidth;         // octaves, 0.05 .. 0.2
    FxParam buzzEnable;       // 0 / 1
    FxParam buzzFrequency;    // Hz, 20 .. 200
    FxParam buzzWidth;        // Hz, 10 .. 100
    FxParam lowpassCutoff;    // Hz, 20 .. 20000
    FxParam lowpassEnable;    // 0 / 1
    FxParam highpassCutoff;   // Hz, 20 .. 20000
    FxParam highpassEnable;   // 0 / 1

    // The module's parts, for the chain and the tests.
    HumNotchBank* GetRemovalBank() const { return removalBank; }
    HumNotchBank* GetExtractionBank() const { return extractionBank; }
    DeBuzzFx* GetBuzzRemover() const { return buzzRemover; }
    DeBuzzFx* GetBuzzExtractor() const { return buzzExtractor; }
    BandLimitFilter* GetBandLimit() const { return bandLimit; }
    BandLimitComplement* GetComplement() const { return complement; }

private:
    enum Ramp
    {
        rampOutput,            // r0: output gain
        rampMonitor,           // r1: monitor gain
        rampComplementIn,      // r2: complement fade-in
        rampHumExtractionIn,   // r3: hum extraction fade-in
        rampBuzzExtractionIn,  // r4: buzz extraction fade-in
        rampMonitorFade,       // r5: monitor outputs fade
        rampCount
    };

    static void onMonitor (FxParam* param, Fx* owner);
    static void onHumEnable (FxParam* param, Fx* owner);
    static void onOutputGain (FxParam* param, Fx* owner);
    static void onMonitorGain (FxParam* param, Fx* owner);
    static void onHumFrequency (FxParam* param, Fx* owner);
    static void onHarmonics (FxParam* param, Fx* owner);
    static void onHumWidth (FxParam* param, Fx* owner);
    static void onBuzzEnable (FxParam* param, Fx* owner);
    static void onBuzzFrequency (FxParam* param, Fx* owner);
    static void onBuzzWidth (FxParam* param, Fx* owner);
    static void onLowpassCutoff (FxParam* param, Fx* owner);
    static void onLowpassEnable (FxParam* param, Fx* owner);
    static void onHighpassCutoff (FxParam* param, Fx* owner);
    static void onHighpassEnable (FxParam* param, Fx* owner);
    static void monitorSwitchCommand (InterpFx* fx);
    static void monitorFlagCommand (InterpFx* fx);

    void processMain (const float* const* x, float* const* y, int n);
    void processMonitoring (const float* const* x, float* const* y, int n);
    // A non-finite output means a filter or comb state was poisoned (a bad
    // input sample, or an overflow): the state is cleared and the bad
    // samples concealed, the output fading back from the last good value
    // while the cleared filters get their input faded in.
    // count: the outputs that can carry signal, from the first.
    void guardOutputs (float* const* y, int count, int n);
    // The input, faded in after such a clear; x itself otherwise.
    const float* const* recoveringInput (const float* const* x, int n);

    int channels;
    uint8_t monitorOn = 0;
    HumNotchBank* removalBank = nullptr;
    HumNotchBank* extractionBank = nullptr;
    DeBuzzFx* buzzRemover = nullptr;
    DeBuzzFx* buzzExtractor = nullptr;
    BandLimitFilter* bandLimit = nullptr;
    BandLimitComplement* complement = nullptr;
    GainRamp* ramps[rampCount] = {};
    float* mainBuffer[kHumBuzzMaxChannels] = {};      // W
    float* tempBuffer[kHumBuzzMaxChannels] = {};      // T
    float* monitorBuffer[kHumBuzzMaxChannels] = {};   // M
    SampleGuard outputGuard {};   // over all 2n outputs
    GainRamp* recoveryFade = nullptr;
    float* recoveryBuffer[kHumBuzzMaxChannels] = {};
    bool recovering = false;
};
