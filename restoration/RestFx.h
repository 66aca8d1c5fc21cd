// The restoration chain: the root effect of the engine container. It runs the
// hum and buzz module, the click module (click and crack stages), the noise
// reducer and the gate in fixed internal blocks behind the master switch and
// its dry-path bypass delay, cross-fades every stage and monitor switch over
// one segment, applies the module and output gains, meters the output, posts
// level events and feeds the spectrum analyser. Built and destroyed on the
// host's main thread; processing, cell callbacks and commands run on the
// audio thread; the dispatcher's thread reads the meters, event queues and
// spectra and sets the analyser mode.
#pragma once

#include "dsp/InterpFx.h"
#include "dsp/SampleGuard.h"
#include "restoration/Denoise.h"

#include <atomic>
#include <cstdint>

class HumBuzz;
class RestGate;
struct ClickRemover;
struct CrackRemoverSet;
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
// Frequency points of each shaped noise setting.
constexpr int kRestScalePoints = 11;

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
    // and monitor off, analyser off and placed before the hum stage. When a
    // module or buffer cannot be allocated the chain is not ready (IsReady):
    // it then passes its input through and its cells change nothing.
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
    // A stage switching on whose delay line is still filling keeps the
    // segment going, then starts its cross-fade.
    void InterpEnd() override;

    // Any thread: analyser on or off, and placed before (true) or after the
    // hum stage. The audio thread reads both at its next block.
    void SetAnalyserMode (bool on, bool beforeHum);
    bool IsAnalyserOn() const { return analyserOn.load (std::memory_order_relaxed); }
    bool IsAnalyserBeforeHum() const { return analyserBeforeHum.load (std::memory_order_relaxed); }

    // Reader thread: the output peak of each channel since the last call in dB
    // (-144 for silence; a mono chain gives the same level twice), then reset.
    // Returns 1 when any block was metered since the last call, else 0.
    int GetOutputLevels (float* left, float* right);

    // Samples: the click, crack and noise latencies plus the gate's longest
    // look-ahead; the maximum of "Bypass delay".
    int GetLatencyBound() const { return latencyBound; }
    // False when construction ran short of memory.
    bool IsReady() const { return ready; }

    int GetChannels() const { return channels; }
    HumBuzz* GetHumBuzz() const { return humBuzz; }
    ClickRemover* GetClickRemover() const { return clickRemover; }
    CrackRemoverSet* GetCrackRemovers() const { return crackRemovers; }
    // The noise reducer; null when it could not be initialised.
    Denoise* GetDenoise() const { return denoiseReady ? denoise : nullptr; }
    RestGate* GetGate() const { return gate; }
    SpectAnalyzer* GetAnalyser() const { return analyser; }
    SpectData* GetAnalyserData() const;
    MeterQueueSet* GetLevelQueues() const { return levelQueues; }
    MeterQueueSet* GetGateQueues() const { return gateQueues; }
    MultiDelay* GetBypassDelay() const { return bypassDelay; }

    // Run flags, as the audio thread last left them.
    bool IsMasterOn() const { return stageOn[stageMaster]; }
    bool IsHumStageOn() const { return stageOn[stageHum]; }
    bool IsClickModuleOn() const { return stageOn[stageClickModule]; }
    bool IsClickStageOn() const { return stageOn[stageClick]; }
    bool IsCrackStageOn() const { return stageOn[stageCrack]; }
    bool IsNoiseStageOn() const { return stageOn[stageNoise]; }
    bool IsMonitoring() const { return anyMonitorOn; }

    // The chain's cells, in list order; the engine records point at them.
    FxParam enable;             // "Enable": master switch, 0 / 1
    FxParam gain;               // "Gain", dB
    FxParam monGain;            // "Mon gain", dB
    FxParam humEnable;          // "Tarvex Enable": hum stage switch
    FxParam humMonitor;         // "Tarvex mon"
    FxParam clickModuleEnable;  // "Kelpon Enable": click module switch
    FxParam clickMonitor;       // "Kelpon mon"
    FxParam clickModuleGain;    // "Kelpon gain", dB
    FxParam clickMonitorGain;   // "Kelpon mon gain", dB
    FxParam clickEnable;        // "Click enable"
    FxParam clickThreshold;     // "Click thresh", dB
    FxParam clickTime;          // "Click time", ms
    FxParam crackEnable;        // "Crack enable"
    FxParam crackThreshold;     // "Crack thresh", dB
    FxParam onsetBypass;        // "Onset bypass": cracks just after an onset are kept
    FxParam onsetThreshold;     // "Onset thresh", dB
    FxParam noiseMonitor;       // "Sumbra mon"
    FxParam noiseEnable;        // "Sumbra enable": noise stage switch
    FxParam noiseGain;          // "Sumbra gain", dB
    FxParam noiseMonitorGain;   // "Sumbra mon gain", dB
    FxParam noiseThreshold;     // "Noise thresh", dB
    FxParam noiseAmount;        // "Noise amount", dB
    FxParam noiseAttack;        // "Noise attack", ms
    FxParam noiseAutoAttack;    // "Noise auto attack"
    FxParam noiseRelease;       // "Noise release", ms
    FxParam noiseKnee;          // "Noise knee": 0 soft, 1 medium, 2 hard
    FxParam noiseLearn;         // "Noise learn"
    FxParam noiseLearnTime;     // "Noise learn time": row of LearnTimeTable
    FxParam leftFloor[kDenoiseBandCount];    // band floors of channel 0, dB
    FxParam rightFloor[kDenoiseBandCount];   // band floors of channel 1, dB
    // Scale points 1..11 of the shaped noise settings; in the list point k's
    // amount, threshold, attack and release follow each other.
    FxParam amountScale[kRestScalePoints];
    FxParam thresholdScale[kRestScalePoints];
    FxParam attackScale[kRestScalePoints];
    FxParam releaseScale[kRestScalePoints];
    FxParam gateMonitor;        // "Valdet mon"
    FxParam gateMonitorGain;    // "Valdet mon gain", dB
    FxParam gateKnee;           // "Gate knee": row of GateKneeTable
    FxParam gateLook;           // "Gate look": 0, 1, 2 or 5 ms
    FxParam bypassDelayCell;    // "Bypass delay", samples of the dry path

private:
    // Switchable stages, in the order of their run flags.
    enum Stage
    {
        stageMaster,
        stageHum,
        stageClickModule,
        stageClick,
        stageCrack,
        stageNoise,
        stageCount
    };

    enum Ramp
    {
        rampClickModuleGain,
        rampClickMonitorGain,
        rampNoiseGain,
        rampNoiseMonitorGain,
        rampGateMonitorGain,
        rampGain,
        rampMonGain,
        rampMasterDry,
        rampMasterWet,
        rampHumDry,
        rampHumWet,
        rampClickModuleDry,
        rampClickModuleWet,
        rampClickDry,
        rampClickWet,
        rampCrackDry,
        rampCrackWet,
        rampNoiseWet,
        rampNoiseDry,
        rampClickMonitorFade,
        rampCrackMonitorFade,
        rampNoiseMonitorFade,
        rampMonitorSum,
        rampMainOutput,
        // Follows "Valdet mon" in segments, as the other monitor fades do.
        rampGateMonitorFade,
        // Follows the gate's own wet gain while it switches (the gate's own
        // segment length), so that its monitor fades with it.
        rampGateWet,
        rampCount
    };

    enum BufferSet
    {
        bufHumMonitor,
        bufClickMonitor,
        bufCrackMonitor,
        bufNoiseMonitor,
        bufGateMonitor,
        bufWork,
        bufDry,
        bufScratch,
        bufClickModuleScratch,
        bufferSetCount
    };

    struct StageRow
    {
        FxParam RestFx::*cell;
        int dryRamp;
        int wetRamp;
    };
    static const StageRow stageRows[stageCount];

    // Cell set-up: the callback only when the chain is ready.
    void initCell (FxParam* cell, const char* name, float min, float max, float def, FxParamCallback callback);

    template <int S>
    static void onStageSwitch (FxParam* param, Fx* owner);
    template <int S>
    static void beginSwitchCommand (InterpFx* fx);
    template <int S>
    static void endSwitchCommand (InterpFx* fx);
    void beginSwitch (Stage stage);
    void endSwitch (Stage stage);
    void resetStage (Stage stage);
    // Samples the path being faded in needs before it carries the signal:
    // for a switch-on the delay of the stage (reset, it gives silence that
    // long), for the master's switch-off the bypass delay (the line has not
    // run while the master was on).
    int64_t switchDelay (Stage stage, bool on) const;

    static void onGainRamp (FxParam* param, Fx* owner);
    static void onHumMonitor (FxParam* param, Fx* owner);
    static void onMonitor (FxParam* param, Fx* owner);
    static void onClickThreshold (FxParam* param, Fx* owner);
    static void onClickTime (FxParam* param, Fx* owner);
    static void onCrackThreshold (FxParam* param, Fx* owner);
    static void onOnsetBypass (FxParam* param, Fx* owner);
    static void onOnsetThreshold (FxParam* param, Fx* owner);
    static void onNoiseThreshold (FxParam* param, Fx* owner);
    static void onNoiseAmount (FxParam* param, Fx* owner);
    static void onNoiseAttack (FxParam* param, Fx* owner);
    static void onNoiseAutoAttack (FxParam* param, Fx* owner);
    static void onNoiseRelease (FxParam* param, Fx* owner);
    static void onNoiseKnee (FxParam* param, Fx* owner);
    static void onNoiseLearn (FxParam* param, Fx* owner);
    static void onNoiseLearnTime (FxParam* param, Fx* owner);
    static void onLeftFloor (FxParam* param, Fx* owner);
    static void onRightFloor (FxParam* param, Fx* owner);
    static void onAmountScale (FxParam* param, Fx* owner);
    static void onThresholdScale (FxParam* param, Fx* owner);
    static void onAttackScale (FxParam* param, Fx* owner);
    static void onReleaseScale (FxParam* param, Fx* owner);
    static void onGateKnee (FxParam* param, Fx* owner);
    static void onGateLook (FxParam* param, Fx* owner);
    static void SetBypassDelay (FxParam* param, Fx* owner);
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
    void postLevelEvents();
    // The hum module on the work buffers, with the analyser before or after.
    void runHumStage (int n);
    // The crack removers on the work buffers, their removed part into the
    // crack monitor buffers.
    void runCrackStage (int n);
    // The gate from the work buffers to mainOut and the gate monitor, whose
    // part then follows the gate's own switching.
    void runGateStage (float* const* mainOut, int n);
    // The gate is on or switching, so its monitor carries signal.
    bool gateMonitorLive() const;
    // Conceals non-finite samples of the work buffers while a stage that
    // keeps filter state runs; with every stage off (the host's bypass) the
    // input passes as it came, bad samples included.
    void guardWork (int n);

    int channels;
    bool ready = false;
    bool denoiseReady = false;
    int latencyBound = 0;
    // Run flags of the stages, then of the monitor mix and the analyser.
    bool stageOn[stageCount] = {};
    bool anyMonitorOn = false;
    std::atomic<bool> analyserOn { false };
    std::atomic<bool> analyserBeforeHum { true };
    // Switching-on flags: the last switch of the stage was a switch on.
    bool switchingOn[stageCount] = {};
    // The stage's wet fade acts on its input (a switch-on with no delay, so
    // that its filters start from a faded-in signal), else on its output.
    bool fadeAtInput[stageCount] = {};
    // The gate monitor buffers hold only zeros.
    bool gateMonitorSilent = true;
    // A switch-on waiting for its stage's delay to fill: the stage and the
    // segments still to run before its cross-fade starts.
    Stage primingStage = stageCount;
    int64_t primingSegments = 0;

    HumBuzz* humBuzz = nullptr;
    SpectAnalyzer* analyser = nullptr;
    ClickRemover* clickRemover = nullptr;
    CrackRemoverSet* crackRemovers = nullptr;
    Denoise* denoise = nullptr;
    RestGate* gate = nullptr;
    MeterQueueSet* levelQueues = nullptr;
    MeterQueueSet* gateQueues = nullptr;
    MultiDelay* bypassDelay = nullptr;
    PeakMeter* outputMeter = nullptr;
    PeakMeter* levelMeter = nullptr;
    GainRamp* ramps[rampCount] = {};
    int internalBlock = 1;   // B, samples
    // In front of the stages: one bad input sample would otherwise stay in
    // their recursive state for good.
    SampleGuard inputGuard {};
    float* buffers[bufferSetCount][kRestFxMaxChannels] = {};
    // The hum module's outputs: the work buffers, then the hum monitor
    // buffers.
    float* humOutputs[2 * kRestFxMaxChannels] = {};
};

// The chain's latency bound in samples (RestFx::GetLatencyBound).
int RestFxLatency (const RestFx* chain);
