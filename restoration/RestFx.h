// The restoration chain: the root effect of the engine container. It runs the
// hum and buzz module in fixed internal blocks behind the master switch and
// its dry-path bypass delay, cross-fades every stage and monitor switch over
// one segment, applies the output gains, meters the output and feeds the
// spectrum analyser. Built and destroyed on the host's main thread; processing,
// cell callbacks and commands run on the audio thread; the dispatcher's thread
// reads the output meter and spectrum and sets the analyser mode.
#pragma once

#include "dsp/InterpFx.h"

#include <atomic>
#include <cstdint>

class HumBuzz;
struct GainRamp;
struct MeterQueueSet;
struct MultiDelay;
struct PeakMeter;
struct SpectAnalyzer;
struct SpectData;

constexpr int kRestFxMaxChannels = 2;
// Events each level queue (one per channel) and the gate queue hold.
constexpr int kLevelQueueCapacity = 1600;
constexpr int kGateQueueCapacity = 5333;

// Kinds of the chain's meter events.
enum RestMeterEventKind
{
    REST_EVENT_LEVEL = 1,       // value: dB
    REST_EVENT_CLICK = 2,
    REST_EVENT_CRACK = 3,
    REST_EVENT_ONSET = 4,       // value 0
    REST_EVENT_GATE_GAIN = 5,   // value: dB
    REST_EVENT_RESET = 6        // value 0
};

// Level reported for a silent channel, dB.
constexpr float kRestSilentLevelDb = -144.0f;
// Level posted in an event for a channel that is not metered, dB.
constexpr float kRestEventFloorDb = -160.0f;

class RestFx : public InterpFx
{
public:
    // A chain for channels (1 or 2) at sampleRate Hz: master on, every stage
    // and monitor off, analyser off and placed before the hum stage.
    RestFx (float sampleRate, int channels);
    ~RestFx() override;

    // Resets the modules, zeroes the queue clocks, clears the analyser and the
    // meter peaks and posts reset events. Switches, ramps, the bypass delay
    // line and the buffers keep their state.
    void ClearState() override;
    // The segment length in samples becomes every ramp's and the bypass delay
    // line's fade length.
    void InterpLengthChanged (int64_t length) override;
    // A switching segment: every fade of the chain runs.
    void ProcessInterp (const float* const* inputs, float* const* outputs, int64_t n) override;
    // Outside segments: only the stages that are on run.
    void ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n) override;

    // Any thread: analyser on or off, and placed before (true) or after the
    // hum stage. The audio thread reads both at its next block.
    void SetAnalyserMode (bool on, bool beforeHum);
    bool IsAnalyserOn() const { return analyserOn.load (std::memory_order_relaxed); }
    bool IsAnalyserBeforeHum() const { return analyserBeforeHum.load (std::memory_order_relaxed); }

    // Reader thread: the output peak of each channel since the last call in dB
    // (-144 for silence; a mono chain gives the same level twice), then reset.
    // Returns 1 when any block was metered since the last call, else 0.
    int GetOutputLevels (float* left, float* right);

    int GetChannels() const { return channels; }
    HumBuzz* GetHumBuzz() const { return humBuzz; }
    SpectAnalyzer* GetAnalyser() const { return analyser; }
    SpectData* GetAnalyserData() const;
    MeterQueueSet* GetLevelQueues() const { return levelQueues; }
    MeterQueueSet* GetGateQueues() const { return gateQueues; }
    MultiDelay* GetBypassDelay() const { return bypassDelay; }

    // Run flags, as the audio thread last left them.
    bool IsMasterOn() const { return masterOn; }
    bool IsHumStageOn() const { return humOn; }
    bool IsMonitoring() const { return anyMonitorOn; }

    // The chain's cells, in list order; the engine records point at them.
    FxParam enable;         // "Enable": master switch, 0 / 1
    FxParam gain;           // "Gain", dB
    FxParam monGain;        // "Mon gain", dB
    FxParam humEnable;      // "Tarvex Enable": hum stage switch
    FxParam humMonitor;     // "Tarvex mon"
    FxParam clickMonitor;   // "Kelpon mon"
    FxParam noiseMonitor;   // "Sumbra mon"
    FxParam gateMonitor;    // "Valdet mon"

private:
    enum Ramp
    {
        rampGain,
        rampMonGain,
        rampMasterDry,
        rampMasterWet,
        rampHumDry,
        rampHumWet,
        rampMonitorSum,
        rampMainOutput,
        rampCount
    };

    enum BufferSet
    {
        bufHumMonitor,
        bufWork,
        bufDry,
        bufScratch,
        bufferSetCount
    };

    static void onEnable (FxParam* param, Fx* owner);
    static void onGain (FxParam* param, Fx* owner);
    static void onMonGain (FxParam* param, Fx* owner);
    static void onHumEnable (FxParam* param, Fx* owner);
    static void onHumMonitor (FxParam* param, Fx* owner);
    static void onMonitor (FxParam* param, Fx* owner);
    static void beginMasterSwitch (InterpFx* fx);
    static void endMasterSwitch (InterpFx* fx);
    static void beginHumSwitch (InterpFx* fx);
    static void endHumSwitch (InterpFx* fx);
    static void beginMonitorSwitch (InterpFx* fx);
    static void endMonitorSwitch (InterpFx* fx);

    // The wet ramp from 0 to 1 and the dry ramp from 1 to 0 when switching
    // on, the reverse when switching off.
    void startStageFades (int dryRamp, int wetRamp, bool switchingOn);
    // Whether the output should carry the monitor mix for the current values.
    bool monitorWanted() const;
    // Starts the fades between the main output and the monitor sum when the
    // wanted monitor state differs from the running one.
    void startMonitorFades();
    // One of the chain's ramps: out = ramp x in.
    void applyRamp (int ramp, const float* const* in, float* const* out, int n);
    void setRamp (int ramp, float gainValue);
    void setRampNow (int ramp, float gainValue);
    void postLevelFloorEvents();

    int channels;
    // Run flags.
    bool masterOn = false;
    bool humOn = false;
    bool anyMonitorOn = false;
    std::atomic<bool> analyserOn { false };
    std::atomic<bool> analyserBeforeHum { true };
    // Switching-on flags: the last switch of the stage was a switch on.
    bool masterSwitchingOn = false;
    bool humSwitchingOn = false;

    HumBuzz* humBuzz = nullptr;
    SpectAnalyzer* analyser = nullptr;
    MeterQueueSet* levelQueues = nullptr;
    MeterQueueSet* gateQueues = nullptr;
    MultiDelay* bypassDelay = nullptr;
    PeakMeter* outputMeter = nullptr;
    PeakMeter* levelMeter = nullptr;
    GainRamp* ramps[rampCount] = {};
    int internalBlock = 1;   // B, samples
    float* buffers[bufferSetCount][kRestFxMaxChannels] = {};
    // The hum module's outputs inside segments: the work buffers, then the
    // hum monitor buffers.
    float* humOutputs[2 * kRestFxMaxChannels] = {};
};
