#include "restoration/RestFx.h"

#include "dsp/GainRamp.h"
#include "dsp/MeterEvent.h"
#include "dsp/MultiDelay.h"
#include "dsp/PeakMeter.h"
#include "dsp/SampleRateTable.h"
#include "dsp/SpectAnalyzer.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"
#include "restoration/HumBuzz.h"

#include <cmath>

namespace
{
const char* const kTag = "RestFx";

int clampChannels (int n)
{
    return n < 1 ? 1 : (n > kRestFxMaxChannels ? kRestFxMaxChannels : n);
}

// Half the smallest power of two not below the 10 ms length.
int internalBlockFor (float sampleRate)
{
    const int64_t tenMs = (int64_t) ((double) sampleRate * 10.0 / 1000.0);
    int64_t c = 1;
    while (c < tenMs)
        c *= 2;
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
    return (float) std::pow (10.0, (double) db / 20.0);
}

float peakToDb (float peak)
{
    return peak > 0.0f ? (float) (20.0 * std::log10 ((double) peak)) : kRestSilentLevelDb;
}

RestFx* chainOf (Fx* owner)
{
    return static_cast<RestFx*> (owner);
}

RestFx* chainOf (InterpFx* fx)
{
    return static_cast<RestFx*> (fx);
}
} // namespace

RestFx::RestFx (float sampleRate, int numChannels)
    : InterpFx (sampleRate, clampChannels (numChannels), clampChannels (numChannels), "RestFx"),
      channels (clampChannels (numChannels))
{
    const int b = internalBlockFor (sampleRate);
    SetBlockSize (b);
    SetFixedBlocks (true);

    humBuzz = new HumBuzz (sampleRate, channels);

    const int r = analyserLengthFor (sampleRate);
    SpectAnalyzerSettings settings;
    settings.windowLength = r;
    settings.fftLength = r;
    settings.hopDivisor = 2;
    settings.peakHold = false;
    settings.monoMix = true;
    analyser = SpectAnalyzerCreate (settings, channels);

    ramps[rampGain] = GainRampCreate (channels);
    ramps[rampMonGain] = GainRampCreate (channels);

    levelQueues = MeterQueueSetCreate (sampleRate, channels, kLevelQueueCapacity);
    gateQueues = MeterQueueSetCreate (sampleRate, 1, kGateQueueCapacity);

    outputMeter = PeakMeterCreate (channels);
    levelMeter = PeakMeterCreate (channels);

    // Only the click, crack, noise and gate stages delay the main signal;
    // none of them runs here, so the dry path needs no delay.
    bypassDelay = MultiDelayCreate (channels, 0);

    for (int i = rampMasterDry; i < rampCount; ++i)
        ramps[i] = GainRampCreate (channels);

    internalBlock = b;
    for (int set = 0; set < bufferSetCount; ++set)
        for (int c = 0; c < channels; ++c)
            buffers[set][c] = VecAlloc (b);
    for (int c = 0; c < channels; ++c)
    {
        humOutputs[c] = buffers[bufWork][c];
        humOutputs[channels + c] = buffers[bufHumMonitor][c];
    }

    FxParamInit (&enable, this, "", 0.0f, 1.0f, 1.0f, onEnable, true);
    FxParamInit (&gain, this, "", -12.0f, 12.0f, 0.0f, onGain, true);
    FxParamInit (&monGain, this, "", -12.0f, 12.0f, 0.0f, onMonGain, true);
    FxParamInit (&humEnable, this, "", 0.0f, 1.0f, 0.0f, onHumEnable, true);
    FxParamInit (&humMonitor, this, "", 0.0f, 1.0f, 0.0f, onHumMonitor, true);
    FxParamInit (&clickMonitor, this, "", 0.0f, 1.0f, 0.0f, onMonitor, true);
    FxParamInit (&noiseMonitor, this, "", 0.0f, 1.0f, 0.0f, onMonitor, true);
    FxParamInit (&gateMonitor, this, "", 0.0f, 1.0f, 0.0f, onMonitor, true);

    InterpFx::Reset();
    SetInterpLength ((int64_t) ((double) sampleRate * 10.0 / 1000.0));
}

RestFx::~RestFx()
{
    delete humBuzz;
    MeterQueueSetDelete (levelQueues);
    MeterQueueSetDelete (gateQueues);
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

SpectData* RestFx::GetAnalyserData() const
{
    return analyser != nullptr ? analyser->data : nullptr;
}

void RestFx::SetAnalyserMode (bool on, bool beforeHum)
{
    analyserBeforeHum.store (beforeHum, std::memory_order_relaxed);
    analyserOn.store (on, std::memory_order_relaxed);
}

int RestFx::GetOutputLevels (float* left, float* right)
{
    const float level0 = peakToDb (PeakMeterTake (outputMeter, 0));
    const float level1 = channels > 1 ? peakToDb (PeakMeterTake (outputMeter, 1)) : level0;
    const bool valid = PeakMeterTakeUpdated (outputMeter);
    *left = level0;
    *right = level1;
    return valid ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Ramps, switches and monitor fades

void RestFx::applyRamp (int ramp, const float* const* in, float* const* out, int n)
{
    RunGainRamp (ramps[ramp], in, out, channels, n);
}

void RestFx::setRamp (int ramp, float gainValue)
{
    GainRampSet (ramps[ramp], gainValue, CanInterpolate());
}

void RestFx::setRampNow (int ramp, float gainValue)
{
    GainRampSetNow (ramps[ramp], gainValue);
}

void RestFx::onEnable (FxParam*, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    chain->RunOrQueue (beginMasterSwitch);
    chain->RunOrQueue (endMasterSwitch);
}

void RestFx::onGain (FxParam* param, Fx* owner)
{
    chainOf (owner)->setRamp (rampGain, dbToGain (param->value));
}

void RestFx::onMonGain (FxParam* param, Fx* owner)
{
    chainOf (owner)->setRamp (rampMonGain, dbToGain (param->value));
}

void RestFx::onHumEnable (FxParam*, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    chain->RunOrQueue (beginHumSwitch);
    chain->RunOrQueue (endHumSwitch);
}

void RestFx::onHumMonitor (FxParam* param, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    // While the hum stage does not run, the module processes nothing and its
    // queued commands would pile up; resetting it first makes its monitor
    // switch take effect at once (it is reset again when the stage starts).
    if (! chain->humOn)
        chain->humBuzz->Reset();
    FxParamSetNow (&chain->humBuzz->monitorCell, param->value);
    onMonitor (param, owner);
}

void RestFx::onMonitor (FxParam*, Fx* owner)
{
    RestFx* chain = chainOf (owner);
    chain->RunOrQueue (beginMonitorSwitch);
    chain->RunOrQueue (endMonitorSwitch);
}

bool RestFx::monitorWanted() const
{
    // The hum monitor counts only while the hum stage is switched on: a
    // bypassed hum stage must give the dry signal, not silence.
    const bool humMonitorWanted = (int) humMonitor.value != 0 && humEnable.value != 0.0f;
    return humMonitorWanted || (int) clickMonitor.value != 0 || (int) noiseMonitor.value != 0
           || (int) gateMonitor.value != 0;
}

void RestFx::startStageFades (int dryRamp, int wetRamp, bool switchingOn)
{
    // Switching on fades the stage in against the dry signal, switching off
    // the other way round.
    const float from = switchingOn ? 0.0f : 1.0f;
    setRampNow (wetRamp, from);
    setRamp (wetRamp, 1.0f - from);
    setRampNow (dryRamp, 1.0f - from);
    setRamp (dryRamp, from);
}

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

void RestFx::beginMasterSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    chain->StartInterp();
    chain->masterSwitchingOn = chain->enable.value != 0.0f;
    if (chain->masterSwitchingOn)
        chain->ClearState();
    chain->startStageFades (rampMasterDry, rampMasterWet, chain->masterSwitchingOn);
}

void RestFx::endMasterSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    chain->masterOn = chain->enable.value != 0.0f;
    if (chain->masterOn)
        MultiDelayClear (chain->bypassDelay);
}

void RestFx::beginHumSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    chain->StartInterp();
    chain->humOn = true;
    chain->humSwitchingOn = chain->humEnable.value != 0.0f;
    if (chain->humSwitchingOn)
        chain->humBuzz->Reset();
    chain->startStageFades (rampHumDry, rampHumWet, chain->humSwitchingOn);
    // The hum monitor follows the stage in the same segment.
    chain->startMonitorFades();
}

void RestFx::endHumSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    chain->humOn = chain->humEnable.value != 0.0f;
    // A stopped stage leaves no stale monitor signal behind.
    if (! chain->humOn)
        VecMultiClear (chain->buffers[bufHumMonitor], chain->channels, chain->internalBlock);
    chain->anyMonitorOn = chain->monitorWanted();
}

void RestFx::beginMonitorSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    chain->StartInterp();
    chain->startMonitorFades();
}

void RestFx::endMonitorSwitch (InterpFx* fx)
{
    RestFx* chain = chainOf (fx);
    chain->anyMonitorOn = chain->monitorWanted();
}

// ---------------------------------------------------------------------------
// State

void RestFx::ClearState()
{
    humBuzz->Reset();
    MeterQueueSetResetClock (levelQueues);
    MeterQueueSetResetClock (gateQueues);
    SpectAnalyzerClear (analyser);
    PeakMeterClear (outputMeter);
    PeakMeterClear (levelMeter);
    for (int c = 0; c < channels; ++c)
        MeterQueuePush (levelQueues, c, REST_EVENT_RESET, 0.0f);
    MeterQueuePush (gateQueues, 0, REST_EVENT_RESET, 0.0f);
}

void RestFx::InterpLengthChanged (int64_t length)
{
    for (GainRamp* ramp : ramps)
        GainRampSetRampLength (ramp, length);
    MultiDelaySetFadeLength (bypassDelay, length);
}

// ---------------------------------------------------------------------------
// Processing

void RestFx::postLevelFloorEvents()
{
    for (int c = 0; c < channels; ++c)
        MeterQueuePush (levelQueues, c, REST_EVENT_LEVEL, kRestEventFloorDb);
}

void RestFx::ProcessSteady (const float* const* x, float* const* y, int64_t count)
{
    const int n = (int) count;

    if (! masterOn)
    {
        MultiDelayProcess (bypassDelay, x, y, n);
        postLevelFloorEvents();
        MeterQueueSetAdvanceClock (levelQueues, n);
        MeterQueuePush (gateQueues, 0, REST_EVENT_LEVEL, kRestEventFloorDb);
        MeterQueuePush (gateQueues, 0, REST_EVENT_GATE_GAIN, 0.0f);
        MeterQueueSetAdvanceClock (gateQueues, n);
        return;
    }

    // Outside segments the work signal is built in the outputs themselves:
    // the later stages are off and pass it through unchanged.
    VecMultiMove (y, x, channels, n);

    if (humOn)
    {
        const bool analyse = analyserOn.load (std::memory_order_relaxed);
        const bool before = analyserBeforeHum.load (std::memory_order_relaxed);
        float* humOut[2 * kRestFxMaxChannels];
        for (int c = 0; c < channels; ++c)
        {
            humOut[c] = y[c];
            humOut[channels + c] = buffers[bufHumMonitor][c];
        }
        if (analyse && before)
            SpectAnalyzerPush (analyser, y, n);
        humBuzz->DoProcess (y, humOut, n);
        if (analyse && ! before)
            SpectAnalyzerPush (analyser, y, n);
    }

    // The click module is off: its level meter posts the floor.
    postLevelFloorEvents();
    MeterQueueSetAdvanceClock (levelQueues, n);

    applyRamp (rampGain, y, y, n);

    if (anyMonitorOn)
    {
        if (humOn && humMonitor.value != 0.0f)
            VecMultiMove (y, buffers[bufHumMonitor], channels, n);
        else
            VecMultiClear (y, channels, n);
        applyRamp (rampMonGain, y, y, n);
    }

    PeakMeterUpdate (outputMeter, y, n);
}

void RestFx::ProcessInterp (const float* const* x, float* const* y, int64_t count)
{
    const int n = (int) count;
    float* const* work = buffers[bufWork];
    float* const* dry = buffers[bufDry];
    float* const* scratch = buffers[bufScratch];

    VecMultiMove (work, x, channels, n);

    if (masterSwitchingOn)
    {
        MultiDelayProcess (bypassDelay, work, dry, n);
        applyRamp (rampMasterDry, dry, dry, n);
        applyRamp (rampMasterWet, work, work, n);
    }
    else
    {
        applyRamp (rampMasterDry, work, dry, n);
        MultiDelayProcess (bypassDelay, dry, dry, n);
    }

    if (humOn)
    {
        const bool analyse = analyserOn.load (std::memory_order_relaxed);
        const bool before = analyserBeforeHum.load (std::memory_order_relaxed);
        applyRamp (rampHumDry, work, scratch, n);
        if (humSwitchingOn)
            applyRamp (rampHumWet, work, work, n);
        if (analyse && before)
            SpectAnalyzerPush (analyser, work, n);
        humBuzz->DoProcess (work, humOutputs, n);
        if (analyse && ! before)
            SpectAnalyzerPush (analyser, work, n);
        if (! humSwitchingOn)
            applyRamp (rampHumWet, work, work, n);
        VecMultiAdd (work, scratch, channels, n);
    }

    MeterQueueSetAdvanceClock (levelQueues, n);

    applyRamp (rampGain, work, work, n);
    applyRamp (rampMainOutput, work, work, n);

    // The monitor sum; the hum monitor is the only source in this build.
    VecMultiMove (scratch, buffers[bufHumMonitor], channels, n);
    applyRamp (rampMonGain, scratch, scratch, n);
    applyRamp (rampMonitorSum, scratch, scratch, n);
    VecMultiAdd (work, scratch, channels, n);

    if (! masterSwitchingOn)
        applyRamp (rampMasterWet, work, work, n);
    VecMultiAdd (work, dry, channels, n);
    VecMultiMove (y, work, channels, n);
}
