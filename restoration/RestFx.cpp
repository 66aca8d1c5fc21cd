/*
 * Runs an audio restoration chain: hum removal, click and crack removal, noise reduction and a
 * gate work in turn on one set of work buffers, and fill separate buffers for monitoring.
 * Parameter cells bring settings in; a cell's callback passes its value to a module, moves a gain
 * ramp, or issues a begin and an end command for a switch. ProcessInterp cross-fades dry against
 * processed signal while a switch is under way, and ProcessSteady runs on settled flags. Both
 * share the buffers, ramps, stageOn and anyMonitorOn, so a change of routing in one usually needs
 * its match in the other.
 */
#include "restoration/RestFx.h"

#include "dsp/AllocHooks.h"
#include "dsp/GainRamp.h"
#include "dsp/MeterEvent.h"
#include "dsp/MultiDelay.h"
#include "dsp/PeakMeter.h"
#include "dsp/SampleRateTable.h"
#include "dsp/SpectAnalyzer.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"
#include "restoration/ClickRemover.h"
#include "restoration/CrackRemover.h"
#include "restoration/HumBuzz.h"
#include "restoration/RestGate.h"
#include "restoration/RestMenuTypes.h"

#include <cmath>

namespace
{
const char* const kTag = "RestFx";

// The gate's longest look-ahead, ms.
constexpr float kGateMaxLookAheadMs = 5.0f;

// Limits the count to 1..kRestFxMaxChannels. The constructor's arrays and the pointer tables in
// the processing code are sized by that maximum, so no larger count may reach them.
int clampChannels (int n)
{
    return n < 1 ? 1 : (n > kRestFxMaxChannels ? kRestFxMaxChannels : n);
}

int clampRow (int index, int rows)
{
    return index < 0 ? 0 : (index >= rows ? rows - 1 : index);
}

// Half the smallest power of two not below the 10 ms length.
int internalBlockFor (float sampleRate)
{
    // At 48000 Hz this is 480 samples; the loop stops at 512 and the result is 256. At 96000 Hz it
    // is 960, 1024 and 512.
    const int64_t tenMs = (int64_t) ((double) sampleRate * 10.0 / 1000.0);
    int64_t c = 1;
    while (c < tenMs)
        c *= 2;
    // The loop can stop at c = 1 when the 10 ms length is 0 or 1 sample; half of that would be 0,
    // so 1 is returned as the smallest block.
    return c / 2 > 0 ? (int) (c / 2) : 1;
}

// Analysis window of the spectrum by rate index of SampleRateTable.
int analyserLengthFor (float sampleRate)
{
    const int k = RateIndex (sampleRate);
    if (k <= 1)
        return 8192;
    if (k <= 3)
        return 16384;
    if (k <= 6)
        return 32768;
    if (k <= 8)
        return 65536;
    return 131072;
}

float dbToGain (float db)
{
    // Amplitude scale, 20 dB per factor of ten: -12 dB gives about 0.251, 0 dB gives 1 and 12 dB
    // gives about 3.98.
    return (float) std::pow (10.0, (double) db / 20.0);
}

// Inverse of dbToGain for a linear peak: 0.5 gives about -6.02 dB. Zero has no finite logarithm,
// so it maps to a fixed silence level instead.
float peakToDb (float peak)
{
    return peak > 0.0f ? (float) (20.0 * std::log10 ((double) peak)) : kRestSilentLevelDb;
}

// The cast is unchecked. It holds because initCell registers the chain itself as the owner of its
// cells.
RestFx* chainOf (Fx* owner)
{
    return static_cast<RestFx*> (owner);
}

// The same unchecked cast for queued commands, which are handed the InterpFx that runs them; here
// that is the chain that passed them to RunOrQueue.
RestFx* chainOf (InterpFx* fx)
{
    return static_cast<RestFx*> (fx);
}
} // namespace

// Indexed by Stage in beginSwitch, InterpEnd and endSwitch, so the rows must stay in the order of
// that enum. A misplaced row would read one stage's switch and fade another stage.
const RestFx::StageRow RestFx::stageRows[stageCount] = {
    { &RestFx::enable, rampMasterDry, rampMasterWet },
    { &RestFx::humEnable, rampHumDry, rampHumWet },
    { &RestFx::clickModuleEnable, rampClickModuleDry, rampClickModuleWet },
    { &RestFx::clickEnable, rampClickDry, rampClickWet },
    { &RestFx::crackEnable, rampCrackDry, rampCrackWet },
    { &RestFx::noiseEnable, rampNoiseDry, rampNoiseWet },
};

// The order of construction matters: the modules come first because their latencies size the
// bypass line, then ramps and buffers, then ready, and the cells last because their callbacks act
// on all of these.
RestFx::RestFx (float sampleRate, int numChannels)
    : InterpFx (sampleRate, clampChannels (numChannels), clampChannels (numChannels), "RestFx"),
      channels (clampChannels (numChannels))
{
    // The same b sets the block size here and the length of the buffers below, so a processing
    // call must not bring more than b samples.
    const int b = internalBlockFor (sampleRate);
    SetBlockSize (b);
    SetFixedBlocks (true);

    humBuzz = new HumBuzz (sampleRate, channels);
    clickRemover = ClickRemoverCreate (sampleRate, channels);
    crackRemovers = CrackRemoverCreateSet (sampleRate, channels);
    // Plain memory rather than new, so DenoiseInit has to run before the object is used.
    // denoiseReady records both steps, because either can fail.
    denoise = static_cast<Denoise*> (DspMalloc (sizeof (Denoise)));
    denoiseReady = denoise != nullptr && DenoiseInit (denoise, sampleRate, channels);
    // Starts off: its enable cell's value is 0 while the default stays 1.
    gate = new RestGate (sampleRate, channels);

    const int r = analyserLengthFor (sampleRate);
    SpectAnalyzerSettings settings;
    settings.windowLength = r;
    settings.fftLength = r;
    settings.hopDivisor = 2;
    settings.peakHold = false;
    settings.monoMix = true;
    analyser = SpectAnalyzerCreate (settings, channels);

    for (int i = rampClickModuleGain; i <= rampMonGain; ++i)
        ramps[i] = GainRampCreate (channels);

    levelQueues = MeterQueueSetCreate (sampleRate, channels, kLevelQueueCapacity);
    // The click and crack removers share the queue set into which the chain itself posts levels
    // and resets, so all of these run on one clock.
    if (clickRemover != nullptr)
        ClickRemoverSetQueue (clickRemover, levelQueues);
    if (crackRemovers != nullptr)
        CrackRemoverSetQueue (crackRemovers, levelQueues);
    // The gate's queue set has a single channel whatever the channel count, which is why the chain
    // posts to it with channel 0.
    gateQueues = MeterQueueSetCreate (sampleRate, 1, kGateQueueCapacity);
    RestGateSetQueue (gate, gateQueues);

    outputMeter = PeakMeterCreate (channels);
    levelMeter = PeakMeterCreate (channels);

    // Adds up the latencies of the modules and the longest gate look-ahead; the gate's share is
    // 240 samples at 48000 Hz. The sum sizes the bypass line and is the upper limit of its delay
    // cell, so a new stage with latency must be added here too.
    latencyBound = (clickRemover != nullptr ? ClickRemoverLatency (clickRemover) : 0)
                   + (crackRemovers != nullptr ? CrackRemoverLatency (crackRemovers) : 0)
                   + (denoiseReady ? DenoiseGetLatency (denoise) : 0)
                   + (int) (sampleRate * kGateMaxLookAheadMs / 1000.0f);
    bypassDelay = MultiDelayCreate (channels, latencyBound);

    for (int i = rampMasterDry; i < rampCount; ++i)
        ramps[i] = GainRampCreate (channels);

    internalBlock = b;
    SampleGuardInit (&inputGuard, channels, 1);
    bool buffersMade = true;
    for (int set = 0; set < bufferSetCount; ++set)
        for (int c = 0; c < channels; ++c)
        {
            buffers[set][c] = VecAlloc (b);
            buffersMade = buffersMade && buffers[set][c] != nullptr;
        }
    for (int c = 0; c < channels; ++c)
    {
        // The hum module takes one list of outputs: the main channels first, then the monitor
        // channels. In stereo, entries 0 and 1 are the work buffers, so it writes back over its
        // input, and entries 2 and 3 are the monitor buffers.
        humOutputs[c] = buffers[bufWork][c];
        humOutputs[channels + c] = buffers[bufHumMonitor][c];
    }

    bool rampsMade = true;
    for (GainRamp* ramp : ramps)
        rampsMade = rampsMade && ramp != nullptr;
    // Must be settled before the first initCell, which looks at it to decide whether a cell gets
    // its callback. The processing methods, ClearState and InterpLengthChanged check it as well
    // before they touch a module.
    ready = clickRemover != nullptr && crackRemovers != nullptr && denoiseReady && gate->IsReady()
            && analyser != nullptr && levelQueues != nullptr && gateQueues != nullptr && outputMeter != nullptr
            && levelMeter != nullptr && bypassDelay != nullptr && rampsMade && buffersMade;
    if (! ready && VmLogLevel >= VM_LOG_ERROR)
        VmLogError (kTag, "out of memory for the chain at %g Hz, %d channels", (double) sampleRate, channels);
    // This ramp has to run in step with the gate's own switch, so it takes its length from the
    // gate and InterpLengthChanged leaves it out.
    if (ready)
        GainRampSetRampLength (ramps[rampGateWet], gate->GetInterpLength());

    // Every callback runs once now with the default; the chain is not active
    // yet, so switches take effect at once and ramps are set at once.
    initCell (&enable, "", 0.0f, 1.0f, 1.0f, onStageSwitch<stageMaster>);
    initCell (&gain, "", -12.0f, 12.0f, 0.0f, onGainRamp);
    initCell (&monGain, "", -12.0f, 12.0f, 0.0f, onGainRamp);
    initCell (&humEnable, "", 0.0f, 1.0f, 0.0f, onStageSwitch<stageHum>);
    initCell (&humMonitor, "", 0.0f, 1.0f, 0.0f, onHumMonitor);
    initCell (&clickModuleEnable, "", 0.0f, 1.0f, 0.0f, onStageSwitch<stageClickModule>);
    initCell (&clickMonitor, "", 0.0f, 1.0f, 0.0f, onMonitor);
    initCell (&clickModuleGain, "", -12.0f, 12.0f, 0.0f, onGainRamp);
    initCell (&clickMonitorGain, "", -12.0f, 12.0f, 0.0f, onGainRamp);
    initCell (&clickEnable, "", 0.0f, 1.0f, 0.0f, onStageSwitch<stageClick>);
    initCell (&clickThreshold, "", 4.0f, 20.0f, 10.0f, onClickThreshold);
    initCell (&clickTime, "", 0.5f, 10.0f, 2.0f, onClickTime);
    initCell (&crackEnable, "", 0.0f, 1.0f, 0.0f, onStageSwitch<stageCrack>);
    initCell (&crackThreshold, "", 18.0f, 40.0f, 24.0f, onCrackThreshold);
    initCell (&onsetBypass, "", 0.0f, 1.0f, 1.0f, onOnsetBypass);
    initCell (&onsetThreshold, "", 4.0f, 40.0f, 12.0f, onOnsetThreshold);
    initCell (&noiseMonitor, "", 0.0f, 1.0f, 0.0f, onMonitor);
    initCell (&noiseEnable, "", 0.0f, 1.0f, 0.0f, onStageSwitch<stageNoise>);
    initCell (&noiseGain, "", -12.0f, 12.0f, 0.0f, onGainRamp);
    initCell (&noiseMonitorGain, "", -12.0f, 12.0f, 0.0f, onGainRamp);
    initCell (&noiseThreshold, "", 0.0f, 40.0f, 9.0f, onNoiseThreshold);
    initCell (&noiseAmount, "", 0.0f, 60.0f, 40.0f, onNoiseAmount);
    initCell (&noiseAttack, "", 0.0f, 100.0f, 10.0f, onNoiseAttack);
    initCell (&noiseAutoAttack, "", 0.0f, 1.0f, 1.0f, onNoiseAutoAttack);
    initCell (&noiseRelease, "", 0.0f, 1000.0f, 100.0f, onNoiseRelease);
    initCell (&noiseKnee, "", 0.0f, 2.0f, 0.0f, onNoiseKnee);
    initCell (&noiseLearn, "", 0.0f, 1.0f, 0.0f, onNoiseLearn);
    initCell (&noiseLearnTime, "", 0.0f, 7.0f, 3.0f, onNoiseLearnTime);
    for (FxParam& floor : leftFloor)
        initCell (&floor, "", -160.0f, 0.0f, -60.0f, onLeftFloor);
    for (FxParam& floor : rightFloor)
        initCell (&floor, "", -160.0f, 0.0f, -60.0f, onRightFloor);
    for (int k = 0; k < kRestScalePoints; ++k)
    {
        initCell (&amountScale[k], "", 0.0f, 2.0f, 1.0f, onAmountScale);
        initCell (&thresholdScale[k], "", 0.0f, 2.0f, 1.0f, onThresholdScale);
        initCell (&attackScale[k], "", 0.0f, 2.0f, 1.0f, onAttackScale);
        initCell (&releaseScale[k], "", 0.0f, 2.0f, 1.0f, onReleaseScale);
    }
    initCell (&gateMonitor, "", 0.0f, 1.0f, 0.0f, onMonitor);
    initCell (&gateMonitorGain, "", -12.0f, 12.0f, 0.0f, onGainRamp);
    initCell (&gateKnee, "", 0.0f, 2.0f, 1.0f, onGateKnee);
    initCell (&gateLook, "", 0.0f, 3.0f, 0.0f, onGateLook);
    // The upper limit equals the length the line was created with, so the cell's range does not
    // ask for more delay than the line holds.
    initCell (&bypassDelayCell, "Bypass delay", 0.0f, (float) latencyBound, 0.0f, SetBypassDelay);

    InterpFx::Reset();
    // Switch segments last 10 ms, 480 samples at 48000 Hz. They are longer than the internal
    // block, which is 256 there, so a fade runs across block borders.
    SetInterpLength ((int64_t) ((double) sampleRate * 10.0 / 1000.0));
}

RestFx::~RestFx()
{
    delete humBuzz;
    // Both removers were given levelQueues, so they are deleted before that set is.
    ClickRemoverDelete (clickRemover);
    CrackRemoverDeleteSet (crackRemovers);
    if (denoise != nullptr)
    {
        // The object lives in DspMalloc memory: it is torn down by hand, and then the memory goes
        // back through the matching DspFree. Plain delete would not fit.
        DenoiseDestroy (denoise);
        DspFree (denoise);
    }
    MeterQueueSetDelete (levelQueues);
    MeterQueueSetDelete (gateQueues);
    delete gate;
    PeakMeterDestroy (outputMeter);
    PeakMeterDestroy (levelMeter);
    for (GainRamp* ramp : ramps)
        GainRampDestroy (ramp);
    for (int set = 0; set < bufferSetCount; ++set)
        for (int c = 0; c < channels; ++c)
            VecFree (buffers[set][c]);
    SpectAnalyzerDelete (analyser);
    MultiDelayDestroy (bypassDelay);
}

// Reports the bound added up at construction, not the delay of the stages that happen to be on, so
// the figure does not move when a stage is switched.
int RestFxLatency (const RestFx* chain)
{
    return chain->GetLatencyBound();
}

// Registers this chain as the owner that the callbacks get back, which is what makes the cast in
// chainOf valid.
void RestFx::initCell (FxParam* cell, const char* name, float min, float max, float def, FxParamCallback callback)
{
    // A chain short of memory keeps its cells (the records point at them)
    // but never reaches its missing parts through them.
    FxParamInit (cell, this, name, min, max, def, ready ? callback : nullptr, true);
}

SpectData* RestFx::GetAnalyserData() const
{
    return analyser != nullptr ? analyser->data : nullptr;
}

// Two independent relaxed flags with no ordering between them. A block may see one new and one old
// value, and then taps the signal on the other side of the hum module for that block.
void RestFx::SetAnalyserMode (bool on, bool beforeHum)
{
    analyserBeforeHum.store (beforeHum, std::memory_order_relaxed);
    analyserOn.store (on, std::memory_order_relaxed);
}

// Returns 1 when the meter reports new data, otherwise 0. The meter is fed at the end of a full
// ProcessSteady pass, so blocks that are bypassed or inside a switch segment add nothing to it. A
// mono chain gives its one level on both sides.
int RestFx::GetOutputLevels (float* left, float* right)
{
    if (outputMeter == nullptr)
    {
        *left = *right = kRestSilentLevelDb;
        return 0;
    }
    const float level0 = peakToDb (PeakMeterTake (outputMeter, 0));
    const float level1 = channels > 1 ? peakToDb (PeakMeterTake (outputMeter, 1)) : level0;
    const bool valid = PeakMeterTakeUpdated (outputMeter);
    *left = level0;
    *right = level1;
    return valid ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Ramps

void RestFx::applyRamp (int ramp, const float* const* in, float* const* out, int n)
{
    // Many callers pass the same buffers as in and out, so the ramp has to work in place. Running
    // a ramp also moves it on by n samples, so apply it once per block.
    RunGainRamp (ramps[ramp], in, out, channels, n);
}

// Glides to the new gain while the chain can interpolate and jumps there otherwise.
void RestFx::setRamp (int ramp, float gainValue)
{
    GainRampSet (ramps[ramp], gainValue, CanInterpolate());
}

void RestFx::setRampNow (int ramp, float gainValue)
{
    GainRampSetNow (ramps[ramp], gainValue);
}

void RestFx::startStageFades (int dryRamp, int wetRamp, bool switchingOnNow)
{
    // Switching on fades the stage in against the dry signal, switching off
    // the other way round.
    const float from = switchingOnNow ? 0.0f : 1.0f;
    // The start value has to be set before the target, because setting a ramp at once would
    // discard a glide already begun. Switching on gives wet 0 to 1 and dry 1 to 0. When
    // interpolation is not possible, setRamp lands on the targets directly, here wet 1 and dry 0.
    setRampNow (wetRamp, from);
    setRamp (wetRamp, 1.0f - from);
    setRampNow (dryRamp, 1.0f - from);
    setRamp (dryRamp, from);
}

// ---------------------------------------------------------------------------
// Cell callbacks (audio thread, or construction)

void RestFx::onGainRamp (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    // Seven gain cells share this callback and are told apart by address. The main gain is the
    // fall-through, so a new gain cell without a branch of its own would move the main gain.
    int ramp = rampGain;
    if (param == &chain->monGain)
        ramp = rampMonGain;
    else if (param == &chain->clickModuleGain)
        ramp = rampClickModuleGain;
    else if (param == &chain->clickMonitorGain)
        ramp = rampClickMonitorGain;
    else if (param == &chain->noiseGain)
        ramp = rampNoiseGain;
    else if (param == &chain->noiseMonitorGain)
        ramp = rampNoiseMonitorGain;
    else if (param == &chain->gateMonitorGain)
        ramp = rampGateMonitorGain;
    chain->setRamp (ramp, dbToGain (param->value));
}

template <int S>
void RestFx::onStageSwitch (FxParam*, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    // The end command must follow the begin command: begin keeps the stage running through the
    // fade, and end then gives stageOn its final value. Run the other way round, a stage switched
    // off would stay marked as running.
    chain->RunOrQueue (beginSwitchCommand<S>);
    chain->RunOrQueue (endSwitchCommand<S>);
}

// A command receives nothing but the InterpFx pointer, so the stage number is built into the
// function by the template.
template <int S>
void RestFx::beginSwitchCommand (InterpFx* fx)
{
    chainOf (fx)->beginSwitch ((Stage) S);
}

template <int S>
void RestFx::endSwitchCommand (InterpFx* fx)
{
    chainOf (fx)->endSwitch ((Stage) S);
}

void RestFx::onHumMonitor (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    // While the hum stage does not run, the module processes nothing and its
    // queued commands would pile up; resetting it first makes its monitor
    // switch take effect at once (it is reset again when the stage starts).
    if (! chain->stageOn[stageHum])
        chain->humBuzz->Reset();
    // The module needs the new value before the chain's own monitor fade starts, because
    // ProcessInterp applies no separate fade ramp to the hum monitor.
    FxParamSetNow (&chain->humBuzz->monitorCell, param->value);
    onMonitor (param, owner);
}

// Which cell changed does not matter. The commands read all the monitor cells when they run, so a
// queued command picks up the newest values.
void RestFx::onMonitor (FxParam*, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    chain->RunOrQueue (beginMonitorSwitch);
    chain->RunOrQueue (endMonitorSwitch);
}

void RestFx::onClickThreshold (FxParam* param, Fx* owner)
{
    ClickRemoverSetThreshold (chainOf (owner)->clickRemover, param->value);
}

void RestFx::onClickTime (FxParam* param, Fx* owner)
{
    ClickRemoverSetTime (chainOf (owner)->clickRemover, param->value);
}

void RestFx::onCrackThreshold (FxParam* param, Fx* owner)
{
    CrackRemoverSetThreshold (chainOf (owner)->crackRemovers, param->value);
}

void RestFx::onOnsetBypass (FxParam* param, Fx* owner)
{
    CrackRemoverSetOnsetBypass (chainOf (owner)->crackRemovers, param->value != 0.0f);
}

void RestFx::onOnsetThreshold (FxParam* param, Fx* owner)
{
    CrackRemoverSetOnsetThreshold (chainOf (owner)->crackRemovers, param->value);
}

void RestFx::onNoiseThreshold (FxParam* param, Fx* owner)
{
    DenoiseSetThreshold (chainOf (owner)->denoise, param->value);
}

void RestFx::onNoiseAmount (FxParam* param, Fx* owner)
{
    DenoiseSetAmount (chainOf (owner)->denoise, param->value);
}

void RestFx::onNoiseAttack (FxParam* param, Fx* owner)
{
    DenoiseSetAttack (chainOf (owner)->denoise, param->value);
}

void RestFx::onNoiseAutoAttack (FxParam* param, Fx* owner)
{
    // Switching on also clears the onset histories.
    DenoiseSetAutoAttack (chainOf (owner)->denoise, param->value != 0.0f);
}

void RestFx::onNoiseRelease (FxParam* param, Fx* owner)
{
    DenoiseSetRelease (chainOf (owner)->denoise, param->value);
}

void RestFx::onNoiseKnee (FxParam* param, Fx* owner)
{
    // Keeps the menu row within 0..2 whatever value arrives; an index of 3 would become 2.
    DenoiseSetKnee (chainOf (owner)->denoise, clampRow (MenuIndex (param->value), 3));
}

void RestFx::onNoiseLearn (FxParam* param, Fx* owner)
{
    DenoiseSetLearnMode (chainOf (owner)->denoise, param->value != 0.0f);
}

void RestFx::onNoiseLearnTime (FxParam* param, Fx* owner)
{
    const float seconds = LearnTimeSeconds (MenuIndex (param->value));
    // A menu entry of 0 seconds is a special choice: it raises the separate flag argument instead
    // of standing for a very short time.
    DenoiseSetLearnTime (chainOf (owner)->denoise, seconds == 0.0f, seconds);
}

void RestFx::onLeftFloor (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    // The denoiser can be used without a null check, since callbacks are attached only when the
    // chain is ready. The band index is the cell's distance from the start of its array: the cell
    // at leftFloor + 3 gives 3, so the cells must stay contiguous.
    if (chain->denoise->channels >= 1)
        DenoiseSetFloor (chain->denoise, 0, (int) (param - chain->leftFloor), param->value);
}

void RestFx::onRightFloor (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    // In a mono chain the right-hand cells exist but have no channel to act on, so their changes
    // are dropped here.
    if (chain->denoise->channels >= 2)
        DenoiseSetFloor (chain->denoise, 1, (int) (param - chain->rightFloor), param->value);
}

void RestFx::onAmountScale (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    DenoiseSetAmtScale (chain->denoise, (int) (param - chain->amountScale), param->value);
}

void RestFx::onThresholdScale (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    DenoiseSetThrScale (chain->denoise, (int) (param - chain->thresholdScale), param->value);
}

void RestFx::onAttackScale (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    DenoiseSetAttScale (chain->denoise, (int) (param - chain->attackScale), param->value);
}

void RestFx::onReleaseScale (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    DenoiseSetRelScale (chain->denoise, (int) (param - chain->releaseScale), param->value);
}

void RestFx::onGateKnee (FxParam* param, Fx* owner)
{
    // The gate takes the posted knee at its next block, when it is ready.
    FxParamPost (&chainOf (owner)->gate->kneeCell, GateKneeDb (MenuIndex (param->value)));
}

void RestFx::onGateLook (FxParam* param, Fx* owner)
{
    FxParamPost (&chainOf (owner)->gate->lookAheadCell, GateLookMs (MenuIndex (param->value)));
}

void RestFx::SetBypassDelay (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    // The line is audible only while the master is off; then the new delay
    // cross-fades in, otherwise it jumps.
    const bool fade = ! chain->stageOn[stageMaster];
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (kTag, "SetBypassDelay: delay %.0f interp %d", (double) param->value, fade ? 1 : 0);
    // The cast drops any fraction: 100.9 becomes 100 samples.
    MultiDelaySetDelay (chain->bypassDelay, (int64_t) param->value, fade);
}

// ---------------------------------------------------------------------------
// Switches and monitor fades

void RestFx::resetStage (Stage stage)
{
    // Clears what a stage remembers from its last run, so that switching it on does not replay old
    // audio. The click module holds both removers and therefore resets both, and the master resets
    // the whole chain through ClearState.
    switch (stage)
    {
        case stageMaster:
            ClearState();
            break;
        case stageHum:
            humBuzz->Reset();
            break;
        case stageClickModule:
            CrackRemoverReset (crackRemovers);
            ClickRemoverReset (clickRemover);
            break;
        case stageClick:
            ClickRemoverReset (clickRemover);
            break;
        case stageCrack:
            CrackRemoverReset (crackRemovers);
            break;
        case stageNoise:
            DenoiseReset (denoise);
            break;
        case stageCount:
            break;
    }
}

// Gives the number of samples for which the path being faded in would still be silent. beginSwitch
// waits that long before it cross-fades.
int64_t RestFx::switchDelay (Stage stage, bool on) const
{
    const int64_t click = ClickRemoverLatency (clickRemover);
    const int64_t crack = CrackRemoverLatency (crackRemovers);
    const bool clickModule = stageOn[stageClickModule];
    // Switching off brings in the dry path. For an inner stage that is its undelayed input, so
    // there is no wait. For the master it is the bypass line, which is not fed in steady running
    // and first has to fill up to its current delay.
    if (! on)
        return stage == stageMaster ? (int64_t) bypassDelayCell.value : 0;
    switch (stage)
    {
        case stageMaster:
            // Switching the master on brings in all running stages at once, so their latencies add
            // up. The two removers count only while their module is on, since they do not run
            // without it.
            return (clickModule && stageOn[stageClick] ? click : 0) + (clickModule && stageOn[stageCrack] ? crack : 0)
                   + (stageOn[stageNoise] ? DenoiseGetLatency (denoise) : 0)
                   + (DynCFxIsOn (gate) ? gate->GetLookAheadSamples() : 0);
        case stageClickModule:
            return (stageOn[stageClick] ? click : 0) + (stageOn[stageCrack] ? crack : 0);
        // With the module off, this remover is not heard, so there is nothing to wait for.
        case stageClick:
            return clickModule ? click : 0;
        case stageCrack:
            return clickModule ? crack : 0;
        case stageNoise:
            return DenoiseGetLatency (denoise);
        case stageHum:
        case stageCount:
            break;
    }
    return 0;
}

void RestFx::beginSwitch (Stage stage)
{
    // Opens the segment in which ProcessInterp handles the fade.
    StartInterp();
    const bool on = (this->*stageRows[stage].cell).value != 0.0f;
    // A stage runs through its whole segment in both directions; the master
    // is not consulted during segments.
    if (stage != stageMaster)
        stageOn[stage] = true;
    switchingOn[stage] = on;
    // Resetting is for switching on; a stage being switched off still has to play its tail through
    // the fade.
    if (on)
        resetStage (stage);
    const int dryRamp = stageRows[stage].dryRamp;
    const int wetRamp = stageRows[stage].wetRamp;
    const int64_t length = GetInterpLength();
    const int64_t delay = CanInterpolate() && length > 0 ? switchDelay (stage, on) : 0;
    // A stage without delay is faded in at its input, so it starts from silence instead of a
    // sudden step. A stage with delay, or one going off, is faded at its output, where the samples
    // that are heard are.
    fadeAtInput[stage] = on && delay == 0;
    if (delay > 0)
    {
        // Faded at once, the output would drop out while the path coming in
        // is still silent. The chain runs on unchanged for whole segments
        // until that path carries the signal; InterpEnd then starts the
        // cross-fade.
        setRampNow (wetRamp, on ? 0.0f : 1.0f);
        setRampNow (dryRamp, on ? 1.0f : 0.0f);
        primingStage = stage;
        // Rounded up to whole segments: a delay of 1000 samples with segments of 480 gives 3,
        // which is 1440 samples. Rounding down would start the fade before the signal has arrived.
        primingSegments = (delay + length - 1) / length;
    }
    else
    {
        startStageFades (dryRamp, wetRamp, on);
    }
    // The hum monitor follows its stage in the same segment.
    if (stage == stageHum)
        startMonitorFades();
}

// Runs at the end of a segment and stretches a switch that is waiting for a delayed path. With
// primingSegments at 3, the first two calls just open another segment and the third starts the
// cross-fade, so the switch takes four segments in all.
void RestFx::InterpEnd()
{
    if (primingStage == stageCount)
        return;
    const bool on = switchingOn[primingStage];
    const int dryRamp = stageRows[primingStage].dryRamp;
    const int wetRamp = stageRows[primingStage].wetRamp;
    if (! CanInterpolate())
    {
        // Cut short by Reset: the switch ends at once.
        setRampNow (wetRamp, on ? 1.0f : 0.0f);
        setRampNow (dryRamp, on ? 0.0f : 1.0f);
        primingStage = stageCount;
        primingSegments = 0;
        return;
    }
    if (--primingSegments > 0)
    {
        StartInterp();
        return;
    }
    // The start values were set in beginSwitch and held since, so setting the targets is enough
    // here.
    setRamp (wetRamp, on ? 1.0f : 0.0f);
    setRamp (dryRamp, on ? 0.0f : 1.0f);
    // Cleared before the fade segment opens, so that the next call returns at the top and the
    // switch can end.
    primingStage = stageCount;
    StartInterp();
}

void RestFx::endSwitch (Stage stage)
{
    const bool on = (this->*stageRows[stage].cell).value != 0.0f;
    // The flag now takes its real value; a stage that was kept running for its fade-out stops
    // here.
    stageOn[stage] = on;
    // A stopped stage leaves no stale monitor signal for the monitor sum of
    // later segments.
    switch (stage)
    {
        // The line is not fed while the master is on in steady running. Without this clear, the
        // next bypass would begin with audio left from the last one.
        case stageMaster:
            if (on)
                MultiDelayClear (bypassDelay);
            break;
        case stageHum:
            if (! on)
                VecMultiClear (buffers[bufHumMonitor], channels, internalBlock);
            // The hum switch also started the monitor fades, so it has to settle this flag as
            // well; it stayed set while the monitor mix faded out.
            anyMonitorOn = monitorWanted();
            break;
        case stageClickModule:
            // Neither remover runs while the module is off, so nothing would overwrite either of
            // their buffers.
            if (! on)
            {
                VecMultiClear (buffers[bufClickMonitor], channels, internalBlock);
                VecMultiClear (buffers[bufCrackMonitor], channels, internalBlock);
            }
            break;
        case stageClick:
            if (! on)
                VecMultiClear (buffers[bufClickMonitor], channels, internalBlock);
            break;
        case stageCrack:
            if (! on)
                VecMultiClear (buffers[bufCrackMonitor], channels, internalBlock);
            break;
        case stageNoise:
            if (! on)
                VecMultiClear (buffers[bufNoiseMonitor], channels, internalBlock);
            break;
        case stageCount:
            break;
    }
}

bool RestFx::monitorWanted() const
{
    // The hum monitor counts only while the hum stage is switched on: a
    // bypassed hum stage must give the dry signal, not silence.
    const bool humMonitorWanted = (int) humMonitor.value != 0 && humEnable.value != 0.0f;
    return humMonitorWanted || (int) clickMonitor.value != 0 || (int) noiseMonitor.value != 0
           || (int) gateMonitor.value != 0;
}

// Cross-fades between the main output and the monitor mix, but only when monitoring as a whole
// starts or stops. Going from one monitor to another leaves both ramps alone, so the main signal
// does not show through.
void RestFx::startMonitorFades()
{
    const bool wanted = monitorWanted();
    if (wanted && ! anyMonitorOn)
    {
        setRampNow (rampMainOutput, 1.0f);
        setRamp (rampMainOutput, 0.0f);
        setRampNow (rampMonitorSum, 0.0f);
        setRamp (rampMonitorSum, 1.0f);
        anyMonitorOn = true;
    }
    else if (! wanted && anyMonitorOn)
    {
        // The monitor mix stays on until the fade has run.
        setRampNow (rampMainOutput, 0.0f);
        setRamp (rampMainOutput, 1.0f);
        setRampNow (rampMonitorSum, 1.0f);
        setRamp (rampMonitorSum, 0.0f);
    }
}

void RestFx::beginMonitorSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    chain->StartInterp();
    // Has to come before the single monitors are ramped only in meaning, not in effect: it sets
    // the mix as a whole, while the ramps below fade each source in or out by its 0 or 1 cell
    // value. The click monitor cell drives both removers.
    chain->startMonitorFades();
    chain->setRamp (rampClickMonitorFade, chain->clickMonitor.value);
    chain->setRamp (rampCrackMonitorFade, chain->clickMonitor.value);
    chain->setRamp (rampNoiseMonitorFade, chain->noiseMonitor.value);
    chain->setRamp (rampGateMonitorFade, chain->gateMonitor.value);
}

void RestFx::endMonitorSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    // Lowered here at the earliest, after the fade. ProcessSteady replaces the main output while
    // this flag is set.
    chain->anyMonitorOn = chain->monitorWanted();
}

// ---------------------------------------------------------------------------
// State

void RestFx::ClearState()
{
    // The bypass line is left as it is on purpose of the fade that follows: switching the master
    // on comes through here while ProcessInterp still plays the line as the dry signal, and
    // emptying it would cut that signal.
    if (! ready)
        return;
    humBuzz->Reset();
    ClickRemoverReset (clickRemover);
    CrackRemoverReset (crackRemovers);
    DenoiseReset (denoise);
    // The clocks go back before the reset events are pushed at the end, so those events fall on
    // the new time line.
    MeterQueueSetResetClock (levelQueues);
    MeterQueueSetResetClock (gateQueues);
    gate->Reset();
    // The reset ended any switch of the gate.
    setRampNow (rampGateWet, DynCFxIsOn (gate) ? 1.0f : 0.0f);
    SpectAnalyzerClear (analyser);
    SampleGuardReset (&inputGuard);
    PeakMeterClear (outputMeter);
    PeakMeterClear (levelMeter);
    for (int c = 0; c < channels; ++c)
        MeterQueuePush (levelQueues, c, REST_EVENT_RESET, 0.0f);
    MeterQueuePush (gateQueues, 0, REST_EVENT_RESET, 0.0f);
}

void RestFx::InterpLengthChanged (int64_t length)
{
    // A chain short of memory may lack some of the ramps or the line used below.
    if (! ready)
        return;
    // The gate-wet ramp keeps the gate's own segment length.
    for (int i = 0; i < rampCount; ++i)
        if (i != rampGateWet)
            GainRampSetRampLength (ramps[i], length);
    MultiDelaySetFadeLength (bypassDelay, length);
    SampleGuardSetFadeLength (&inputGuard, (int) length);
}

// ---------------------------------------------------------------------------
// Processing

void RestFx::postLevelFloorEvents()
{
    // Keeps a level event per channel coming in blocks where the module's input is not measured,
    // so readers see the floor instead of the last level.
    for (int c = 0; c < channels; ++c)
        MeterQueuePush (levelQueues, c, REST_EVENT_LEVEL, kRestEventFloorDb);
}

// Turns the peak of this block into decibels for each channel, 0.1 giving -20 dB. Silence gets the
// event floor, the same value that postLevelFloorEvents sends.
void RestFx::postLevelEvents()
{
    for (int c = 0; c < channels; ++c)
    {
        const float p = PeakMeterTake (levelMeter, c);
        const float db = p > 0.0f ? (float) (20.0 * std::log10 ((double) p)) : kRestEventFloorDb;
        MeterQueuePush (levelQueues, c, REST_EVENT_LEVEL, db);
    }
}

// Taps the work buffers for the spectrum before or after the module, which overwrites them in
// place. The analyser is fed from here alone, so it gets no audio while the hum stage is not
// running.
void RestFx::runHumStage (int n)
{
    float* const* work = buffers[bufWork];
    const bool analyse = analyserOn.load (std::memory_order_relaxed);
    const bool before = analyserBeforeHum.load (std::memory_order_relaxed);
    if (analyse && before)
        SpectAnalyzerPush (analyser, work, n);
    humBuzz->DoProcess (work, humOutputs, n);
    if (analyse && ! before)
        SpectAnalyzerPush (analyser, work, n);
}

// Takes its input from the work buffers and writes to mainOut, which is the caller's output in
// ProcessSteady and the work buffers themselves in ProcessInterp.
void RestFx::runGateStage (float* const* mainOut, int n)
{
    float* const* monitor = buffers[bufGateMonitor];
    float* outputs[2 * kRestFxMaxChannels];
    for (int c = 0; c < channels; ++c)
    {
        outputs[c] = mainOut[c];
        outputs[channels + c] = monitor[c];
    }
    // The gate takes a new enable value only at the start of its block and
    // then starts its switch there, so a change seen after the call began
    // with the block's first sample.
    const float enableBefore = gate->enableCell.value;
    // Read before the gate runs, like the enable value above, so that both describe the state at
    // the start of the block.
    const bool gateRamps = gate->CanInterpolate();
    gate->DoProcess (buffers[bufWork], outputs, n);
    if (gate->enableCell.value != enableBefore)
    {
        const bool on = gate->enableCell.value != 0.0f;
        // The ramp is set after the gate has processed but before it is applied to the monitor
        // below, so it still covers the block from its first sample.
        setRampNow (rampGateWet, on ? 0.0f : 1.0f);
        GainRampSet (ramps[rampGateWet], on ? 1.0f : 0.0f, gateRamps);
    }

    // While the gate switches, it writes its whole removed part although only
    // the share of its wet gain is taken out; while it is off it writes
    // nothing, so stale samples are cleared once.
    if (gateMonitorLive())
    {
        gateMonitorSilent = false;
        applyRamp (rampGateWet, monitor, monitor, n);
    }
    else if (! gateMonitorSilent)
    {
        // Clears the full buffer length rather than n, so a longer block later finds no old
        // samples behind the cleared part.
        VecMultiClear (monitor, channels, internalBlock);
        gateMonitorSilent = true;
    }
}

void RestFx::runCrackStage (int n)
{
    // The removers settle their slow envelope after the call in which the
    // warm-up since their reset reaches its length; a call that ends exactly
    // there makes that moment the same for any split of the host's blocks.
    float* work[kRestFxMaxChannels];
    // These are copies of the buffer pointers, moved forward piece by piece; the pointers in
    // buffers stay where they are.
    float* monitor[kRestFxMaxChannels];
    for (int c = 0; c < channels; ++c)
    {
        work[c] = buffers[bufWork][c];
        monitor[c] = buffers[bufCrackMonitor][c];
    }
    for (int done = 0; done < n;)
    {
        int piece = n - done;
        // Channel 0 stands for all channels, since they are reset together and given the same
        // pieces. It is read again on each pass because processing moves it on.
        const int64_t warmUp = crackRemovers->removers[0]->warmUp;
        // With 100 samples of warm-up left and n = 256, the pieces are 100 and 156. The first test
        // keeps the difference at 1 or more, so a piece is not empty and the loop moves on.
        if (warmUp < kCrackWarmUp && kCrackWarmUp - warmUp < piece)
            piece = (int) (kCrackWarmUp - warmUp);
        CrackRemoverProcess (crackRemovers, work, work, monitor, piece);
        for (int c = 0; c < channels; ++c)
        {
            work[c] += piece;
            monitor[c] += piece;
        }
        done += piece;
    }
}

// The ramp test is needed besides the gain: a fade-in that has just been set starts at gain 0 and
// would otherwise pass for silence.
bool RestFx::gateMonitorLive() const
{
    const GainRamp* wet = ramps[rampGateWet];
    return GainRampIsRamping (wet) || wet->gain != 0.0f;
}

// The guard runs when at least one part that keeps past samples will see this block. A new stage
// of that kind has to be added to the condition. When none runs, the guard is reset so that no
// state of its own carries over to the next use.
void RestFx::guardWork (int n)
{
    const bool stateful = stageOn[stageHum] || stageOn[stageClickModule] || stageOn[stageNoise]
                          || gate->enableCell.value != 0.0f || gateMonitorLive();
    if (stateful)
        SampleGuardProcess (&inputGuard, buffers[bufWork], n);
    else
        SampleGuardReset (&inputGuard);
}

// Handles blocks outside switch segments, with no dry and wet ramps for the stages. The input is
// copied to the work buffers before y is written, so the full chain may run with x and y on the
// same memory.
void RestFx::ProcessSteady (const float* const* x, float* const* y, int64_t count)
{
    const int n = (int) count;
    if (! ready)
    {
        VecMultiMove (y, x, channels, n);
        return;
    }

    // Comes before the line is used, so a new delay counts from the first sample of this block.
    FxParamApply (&bypassDelayCell);

    if (! stageOn[stageMaster])
    {
        MultiDelayProcess (bypassDelay, x, y, n);
        // The stages are skipped while bypassed, but events still go out and both clocks move on
        // by n; otherwise later events would carry times that lag behind the audio.
        postLevelFloorEvents();
        MeterQueueSetAdvanceClock (levelQueues, n);
        MeterQueuePush (gateQueues, 0, REST_EVENT_LEVEL, kRestEventFloorDb);
        MeterQueuePush (gateQueues, 0, REST_EVENT_GATE_GAIN, 0.0f);
        MeterQueueSetAdvanceClock (gateQueues, n);
        return;
    }

    float* const* work = buffers[bufWork];
    float* const* scratch = buffers[bufScratch];
    VecMultiMove (work, x, channels, n);
    guardWork (n);

    if (stageOn[stageHum])
        runHumStage (n);

    if (stageOn[stageClickModule])
    {
        // Measured before the removers run, so the posted level is that of the module's input,
        // clicks included.
        PeakMeterUpdate (levelMeter, work, n);
        postLevelEvents();
        if (stageOn[stageClick])
            ClickRemoverProcess (clickRemover, work, work, buffers[bufClickMonitor], n);
        if (stageOn[stageCrack])
            runCrackStage (n);
        applyRamp (rampClickModuleGain, work, work, n);
    }
    else
    {
        postLevelFloorEvents();
    }
    // Moved on once per block and after the removers, which post into the same queues, so that all
    // events of the block share its clock position.
    MeterQueueSetAdvanceClock (levelQueues, n);

    if (stageOn[stageNoise])
    {
        float* const* monitor = buffers[bufNoiseMonitor];
        DenoiseProcess (denoise, work, work, monitor, n);
        applyRamp (rampNoiseGain, work, work, n);
        applyRamp (rampNoiseMonitorGain, monitor, monitor, n);
    }

    // The gate runs in every block, whatever its own state.
    runGateStage (y, n);

    // Runs even when the monitors replace y below, so that a gain change keeps moving and is
    // finished when the main signal returns.
    applyRamp (rampGain, y, y, n);

    if (anyMonitorOn)
    {
        // The monitor mix replaces the main signal instead of adding to it. The hum monitor is
        // copied or y is cleared, and the other monitors are then added on top.
        if (stageOn[stageHum] && humMonitor.value != 0.0f)
            VecMultiMove (y, buffers[bufHumMonitor], channels, n);
        else
            VecMultiClear (y, channels, n);

        // The two removers are summed here so that one gain ramp serves both and their own buffers
        // stay unscaled.
        VecMultiClear (scratch, channels, n);
        const bool clickMonitorOn = stageOn[stageClickModule] && clickMonitor.value != 0.0f;
        if (clickMonitorOn && stageOn[stageClick])
            VecMultiAdd (scratch, buffers[bufClickMonitor], channels, n);
        if (clickMonitorOn && stageOn[stageCrack])
            VecMultiAdd (scratch, buffers[bufCrackMonitor], channels, n);
        applyRamp (rampClickMonitorGain, scratch, scratch, n);
        VecMultiAdd (y, scratch, channels, n);

        if (stageOn[stageNoise] && noiseMonitor.value != 0.0f)
            VecMultiAdd (y, buffers[bufNoiseMonitor], channels, n);

        // The gate monitor holds signal for this block unless it was found
        // silent (and cleared) when the gate ran.
        if (! gateMonitorSilent && gateMonitor.value != 0.0f)
        {
            float* const* monitor = buffers[bufGateMonitor];
            applyRamp (rampGateMonitorGain, monitor, monitor, n);
            VecMultiAdd (y, monitor, channels, n);
        }
        applyRamp (rampMonGain, y, y, n);
    }

    // Metered last, so the levels show what is heard, including the monitor mix.
    PeakMeterUpdate (outputMeter, y, n);
}

// Handles blocks inside switch segments. Each switchable stage is built as dry plus wet: a stage
// at rest has gains 0 and 1 and passes its processed signal alone. The master's state is not
// asked, so a stage switched during bypass still runs its fades, at a master wet gain of 0.
void RestFx::ProcessInterp (const float* const* x, float* const* y, int64_t count)
{
    const int n = (int) count;
    if (! ready)
    {
        VecMultiMove (y, x, channels, n);
        return;
    }

    FxParamApply (&bypassDelayCell);

    float* const* work = buffers[bufWork];
    float* const* dry = buffers[bufDry];
    float* const* scratch = buffers[bufScratch];

    VecMultiMove (work, x, channels, n);

    // The dry fade acts on the line's output, so that a bypass delay moves
    // the fade with the signal it fades.
    MultiDelayProcess (bypassDelay, work, dry, n);
    applyRamp (rampMasterDry, dry, dry, n);
    // The line has already taken its copy of the input, so the guard acts on the processed path
    // and leaves the dry path as it came in.
    guardWork (n);
    if (fadeAtInput[stageMaster])
        applyRamp (rampMasterWet, work, work, n);

    if (stageOn[stageHum])
    {
        // The dry share has to be copied out first, because the stage overwrites work in place.
        applyRamp (rampHumDry, work, scratch, n);
        if (fadeAtInput[stageHum])
            applyRamp (rampHumWet, work, work, n);
        runHumStage (n);
        if (! fadeAtInput[stageHum])
            applyRamp (rampHumWet, work, work, n);
        VecMultiAdd (work, scratch, channels, n);
    }

    if (stageOn[stageClickModule])
    {
        // The module needs a dry buffer of its own: both removers inside it use scratch for their
        // own dry share and would overwrite it.
        float* const* moduleDry = buffers[bufClickModuleScratch];
        applyRamp (rampClickModuleDry, work, moduleDry, n);
        if (fadeAtInput[stageClickModule])
            applyRamp (rampClickModuleWet, work, work, n);
        if (stageOn[stageClick])
        {
            float* const* monitor = buffers[bufClickMonitor];
            applyRamp (rampClickDry, work, scratch, n);
            if (fadeAtInput[stageClick])
                applyRamp (rampClickWet, work, work, n);
            ClickRemoverProcess (clickRemover, work, work, monitor, n);
            if (! fadeAtInput[stageClick])
                applyRamp (rampClickWet, work, work, n);
            VecMultiAdd (work, scratch, channels, n);
            applyRamp (rampClickMonitorFade, monitor, monitor, n);
        }
        if (stageOn[stageCrack])
        {
            float* const* monitor = buffers[bufCrackMonitor];
            applyRamp (rampCrackDry, work, scratch, n);
            if (fadeAtInput[stageCrack])
                applyRamp (rampCrackWet, work, work, n);
            runCrackStage (n);
            if (! fadeAtInput[stageCrack])
                applyRamp (rampCrackWet, work, work, n);
            VecMultiAdd (work, scratch, channels, n);
            applyRamp (rampCrackMonitorFade, monitor, monitor, n);
        }
        if (! fadeAtInput[stageClickModule])
            applyRamp (rampClickModuleWet, work, work, n);
        // Comes before the dry signal is added, so the module's gain acts on the processed path
        // alone and a bypassed module passes at its original level.
        applyRamp (rampClickModuleGain, work, work, n);
        VecMultiAdd (work, moduleDry, channels, n);
    }

    // No level events are posted during segments, yet these samples must still be counted or the
    // events after them would be early.
    MeterQueueSetAdvanceClock (levelQueues, n);

    if (stageOn[stageNoise])
    {
        float* const* monitor = buffers[bufNoiseMonitor];
        applyRamp (rampNoiseDry, work, scratch, n);
        if (fadeAtInput[stageNoise])
            applyRamp (rampNoiseWet, work, work, n);
        DenoiseProcess (denoise, work, work, monitor, n);
        // As with the click module, the gain belongs to the processed path and is applied before
        // the dry share joins.
        applyRamp (rampNoiseGain, work, work, n);
        if (! fadeAtInput[stageNoise])
            applyRamp (rampNoiseWet, work, work, n);
        VecMultiAdd (work, scratch, channels, n);
        applyRamp (rampNoiseMonitorGain, monitor, monitor, n);
        applyRamp (rampNoiseMonitorFade, monitor, monitor, n);
    }

    runGateStage (work, n);
    float* const* gateMonitorBuffers = buffers[bufGateMonitor];
    applyRamp (rampGateMonitorGain, gateMonitorBuffers, gateMonitorBuffers, n);
    // Comes on top of the gate-wet ramp already applied in runGateStage: that one follows the
    // gate's own switch, this one the monitor switch.
    applyRamp (rampGateMonitorFade, gateMonitorBuffers, gateMonitorBuffers, n);

    applyRamp (rampGain, work, work, n);
    // Brings the main signal down while rampMonitorSum brings the monitor mix up, and the reverse
    // when monitoring ends.
    applyRamp (rampMainOutput, work, work, n);

    // All monitor buffers are added without asking whether their stage ran; unwanted ones are held
    // down by their fade ramps. This is why endSwitch clears the buffers of a stopped stage, whose
    // last block would otherwise repeat.
    VecMultiMove (scratch, buffers[bufClickMonitor], channels, n);
    VecMultiAdd (scratch, buffers[bufCrackMonitor], channels, n);
    applyRamp (rampClickMonitorGain, scratch, scratch, n);
    VecMultiAdd (scratch, buffers[bufHumMonitor], channels, n);
    VecMultiAdd (scratch, buffers[bufNoiseMonitor], channels, n);
    VecMultiAdd (scratch, gateMonitorBuffers, channels, n);
    applyRamp (rampMonGain, scratch, scratch, n);
    applyRamp (rampMonitorSum, scratch, scratch, n);
    VecMultiAdd (work, scratch, channels, n);

    // Covers the monitor mix as well, so the whole chain fades against the bypass signal that is
    // added next.
    if (! fadeAtInput[stageMaster])
        applyRamp (rampMasterWet, work, work, n);
    VecMultiAdd (work, dry, channels, n);
    // The output is written last, after x has been read, so x and y may share memory here.
    VecMultiMove (y, work, channels, n);
}
