// The dynamics effect: measures a key signal (the input, the input through a
// key filter, or a side-chain input), turns its level into a gain and applies
// the gain to the input delayed by an optional look-ahead of up to 5 ms; as
// built, a downward expander and gate. Built and destroyed on the host's main
// thread; DoProcess, the cell callbacks and the switching commands run on the
// audio thread; the meter reads run on the dispatcher's thread without a lock.
#pragma once

#include "dsp/InterpFx.h"

#include <cstdint>

struct EqObjInterp;
struct GainRamp;
struct GateDetector;
struct GateGainComputer;
struct MultiDelay;

// Internal block length, samples; every key and dry buffer holds one.
constexpr int kDynCFxBlockSize = 1024;
// Longest look-ahead, ms.
constexpr float kDynCFxMaxLookAheadMs = 5.0f;

// Observer of the key signal: (user, key channels, samples, channel count).
typedef void (*DynCFxKeyHook) (void* user, const float* const* key, int64_t count, int channels);

class DynCFx : public InterpFx
{
public:
    // channels (1..4) in and out at sampleRate Hz; on, not listening.
    DynCFx (float sampleRate, int channels);
    ~DynCFx() override;

    // Key filter, gain computer, detector and look-ahead line back to rest;
    // the switches, ramps and buffers stay.
    void ClearState() override;
    // The segment length (samples) becomes the fade length of the key
    // filter, the four ramps and the look-ahead line.
    void InterpLengthChanged (int64_t length) override;
    // A switching segment: gain path, dry path and key path cross-faded.
    void ProcessInterp (const float* const* inputs, float* const* outputs, int64_t n) override;
    // On: the gain path (or the key while listening). Off: the input.
    void ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n) override;
    // The gain path over n samples (at most one internal block).
    virtual void ProcessCore (const float* const* inputs, float* const* outputs, int64_t n);

    bool IsOn() const { return on; }
    bool IsListening() const { return listening; }
    // Bin length of the detector, samples.
    int64_t GetDetectorWindow() const { return detectorWindow; }
    // Look-ahead asked for by the cell, samples; the line's maximum.
    int64_t GetLookAheadSamples() const { return lookAheadSamples; }
    int64_t GetMaxLookAheadSamples() const { return maxLookAhead; }
    // False when creation ran out of memory: the effect then passes its input
    // through unchanged.
    bool IsReady() const { return ready; }
    GateDetector* GetDetector() const { return detector; }
    GateGainComputer* GetGainComputer() const { return gainComputer; }

    // The key hook (null callback: none); before the key filter or after it.
    void SetKeyHook (DynCFxKeyHook callback, void* user, bool beforeFilter);

    // The cells, in list order. The engine records point at enable,
    // threshold, ratio, makeup, attack and release; the chain posts into knee
    // and look-ahead.
    FxParam enableCell;          // 0 / 1, default 1
    FxParam kneeCell;            // dB, 0 .. 24
    FxParam thresholdCell;       // dB, -72 .. 0
    FxParam ratioCell;           // 1 .. 50
    FxParam makeupCell;          // dB, -24 .. 24 (the container narrows it to -12 .. 12)
    FxParam attackCell;          // ms, 0.1 .. 1000
    FxParam releaseCell;         // ms, 1 .. 2000
    FxParam lookAheadCell;       // ms, 0 .. 5
    FxParam detectorModeCell;    // 0 energy, otherwise peak
    FxParam keySourceCell;       // 0 input, 1..6 filtered (4..6 side-chain when present), 7 none
    FxParam listenCell;          // 0 / 1
    FxParam keyFilterTypeCell;   // biquad type, 0 .. 12
    FxParam keyFilterFreqCell;   // Hz, 20 .. 20000
    FxParam keyFilterWidthCell;  // octaves, 0.01 .. 4

protected:
    // For derived effects with other output counts.
    DynCFx (float sampleRate, int channels, int numOutputs);

    // The effect passes its input through (creation ran out of memory).
    void passThrough (const float* const* inputs, float* const* outputs, int64_t n);

    // In this order in the switching moves.
    enum Ramp
    {
        rampWetIn,
        rampWetOut,
        rampDry,
        rampListen,
        rampCount
    };

    int channels = 1;
    int64_t detectorWindow = 1;
    GateDetector* detector = nullptr;
    MultiDelay* lookAhead = nullptr;
    GateGainComputer* gainComputer = nullptr;
    EqObjInterp* keyFilter = nullptr;
    float* keyBuffers[8] = {};
    float* dryBuffers[8] = {};
    GainRamp* ramps[rampCount] = {};

private:
    typedef void (DynCFx::*BlockBody) (const float* const* inputs, float* const* outputs, int64_t n);

    void build();
    // The body over at most one internal block at a time, or the input
    // passed through when creation ran out of memory.
    void runInBlocks (const float* const* inputs, float* const* outputs, int64_t n, BlockBody body);
    void processSteadyBlock (const float* const* inputs, float* const* outputs, int64_t n);
    void processInterpBlock (const float* const* inputs, float* const* outputs, int64_t n);
    // Gain path from rest, for a switch-on.
    void restartGainPath();
    void setKeyFilter();

    // A gain-computer setting from a cell callback.
    static void setOnGainComputer (Fx* owner, void (*set) (GateGainComputer*, float), float value);
    static void onEnable (FxParam* param, Fx* owner);
    static void onKnee (FxParam* param, Fx* owner);
    static void onThreshold (FxParam* param, Fx* owner);
    static void onRatio (FxParam* param, Fx* owner);
    static void onMakeup (FxParam* param, Fx* owner);
    static void onAttack (FxParam* param, Fx* owner);
    static void onRelease (FxParam* param, Fx* owner);
    static void onLookAhead (FxParam* param, Fx* owner);
    static void onDetectorMode (FxParam* param, Fx* owner);
    static void onKeySource (FxParam* param, Fx* owner);
    static void onListen (FxParam* param, Fx* owner);
    static void onKeyFilterType (FxParam* param, Fx* owner);
    static void onKeyFilterShape (FxParam* param, Fx* owner);

    static void EnableSwitchBegin (InterpFx* fx);
    static void EnableSwitchEnd (InterpFx* fx);
    static void ListenSwitchBegin (InterpFx* fx);
    static void ListenSwitchEnd (InterpFx* fx);

    bool expander = true;
    bool on = false;
    bool listening = false;
    bool ready = false;
    int64_t maxLookAhead = 1;
    int64_t lookAheadSamples = 0;

    bool hookOn = false;
    bool hookBeforeFilter = true;
    void* hookUser = nullptr;
    DynCFxKeyHook hook = nullptr;
};

// The on flag: true once a switch-on has ended, false once a switch-off has.
bool DynCFxIsOn (const DynCFx* fx);
// Reader: the detector's lowest and highest level (dB) since the last read;
// true, and both written, only when samples were processed in between.
bool DynCFxGetDetectorLevels (DynCFx* fx, float* minDb, float* maxDb);
// Reader: the gain computer's lowest and highest normalised gain (dB) since
// the last read, with the same rule.
bool DynCFxGetGainLevels (DynCFx* fx, float* minDb, float* maxDb);
