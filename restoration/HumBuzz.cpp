/*
 * Splits the input into a main signal with the hum, the buzz and the content outside the band
 * limits taken out, and a monitor signal built from what was taken out. The main signal fills the
 * first channels outputs and the monitor the next channels, so stereo uses y[0..1] and y[2..3].
 * Filter settings go to each removal processor and its extraction counterpart together, which
 * keeps the two signals describing the same split. ProcessSteady picks its path from monitorOn,
 * while ProcessInterp runs both chains with fade ramps for a monitor switch. Blocks begin with
 * recoveringInput and end with guardOutputs, and share work buffers that are overwritten in place,
 * so the order of calls within a block matters.
 */
#include "restoration/HumBuzz.h"

#include "dsp/BandLimitFilter.h"
#include "dsp/GainRamp.h"
#include "dsp/VectorOps.h"
#include "restoration/BandLimitComplement.h"
#include "restoration/DeBuzzFx.h"
#include "restoration/HumNotchBank.h"

#include <cmath>
#include <initializer_list>

namespace
{
// The constructor calls this for the base class as well as for the member, because the base is
// initialised before channels holds a value. A request for 0 channels gives 1 input and 2 outputs.
int clampChannels (int n)
{
    return n < 1 ? 1 : (n > kHumBuzzMaxChannels ? kHumBuzzMaxChannels : n);
}

// Amplitude decibels: 0 gives 1, 12 gives about 3.98 and -12 about 0.25.
float dbToGain (float db)
{
    return (float) std::pow (10.0, (double) db / 20.0);
}

// An unchecked downcast. It holds because the constructor registers these callbacks with this as
// the owner.
HumBuzz* moduleOf (Fx* owner)
{
    return static_cast<HumBuzz*> (owner);
}
} // namespace

// A ramp that is settled at exactly 1 is replaced by a plain copy. Both tests are needed: a
// settled gain of 0.5 must still be multiplied in, and a ramp that passes through or leaves 1 must
// still advance. The ramp works with the channel count it was created with, so channels has to
// match that. in and out may be the same buffers.
void RunGainRamp (GainRamp* ramp, const float* const* in, float* const* out, int channels, int n)
{
    if (ramp->samplesLeft == 0 && ramp->gain == 1.0f)
        VecMultiMove (out, in, channels, n);
    else
        GainRampProcess (ramp, in, out, n);
}

HumBuzz::HumBuzz (float sampleRate, int numChannels)
    : InterpFx (sampleRate, clampChannels (numChannels), 2 * clampChannels (numChannels), "HumBuzz"),
      channels (clampChannels (numChannels))
{
    // The work buffers below hold kHumBuzzBlockSize samples per channel, so no processing call may
    // get a longer block.
    SetBlockSize (kHumBuzzBlockSize);
    SetFixedBlocks (true);

    removalBank = HumNotchBankCreate (sampleRate, channels, HUM_NOTCH_REMOVAL);
    extractionBank = HumNotchBankCreate (sampleRate, channels, HUM_NOTCH_EXTRACTION);
    buzzRemover = new DeBuzzFx (sampleRate, channels, DEBUZZ_REMOVAL);
    buzzExtractor = new DeBuzzFx (sampleRate, channels, DEBUZZ_EXTRACTION);
    bandLimit = BandLimitCreate (channels, sampleRate);
    complement = BandLimitComplementCreate (channels, sampleRate);
    // At gain 1 with a ramp length of 128 until the segment length is set.
    for (GainRamp*& ramp : ramps)
        ramp = GainRampCreate (channels);
    recoveryFade = GainRampCreate (channels);
    for (int c = 0; c < channels; ++c)
    {
        mainBuffer[c] = VecAlloc (kHumBuzzBlockSize);
        tempBuffer[c] = VecAlloc (kHumBuzzBlockSize);
        monitorBuffer[c] = VecAlloc (kHumBuzzBlockSize);
        recoveryBuffer[c] = VecAlloc (kHumBuzzBlockSize);
    }

    SampleGuardInit (&outputGuard, 2 * channels, 1);

    // The callbacks use the banks, effects, filters and ramps created above, so these lines have
    // to stay behind them.
    FxParamInit (&monitorCell, this, "", 0.0f, 1.0f, 0.0f, onMonitor, true);
    FxParamInit (&humEnable, this, "", 0.0f, 1.0f, 0.0f, onHumEnable, true);
    FxParamInit (&outputGain, this, "", -12.0f, 12.0f, 0.0f, onOutputGain, true);
    FxParamInit (&monitorGain, this, "", -12.0f, 12.0f, 0.0f, onMonitorGain, true);
    FxParamInit (&humFrequency, this, "", 20.0f, 200.0f, 60.0f, onHumFrequency, true);
    FxParamInit (&harmonics, this, "", 1.0f, 10.0f, 1.0f, onHarmonics, true);
    FxParamInit (&humWidth, this, "", 0.05f, 0.2f, 0.1f, onHumWidth, true);
    FxParamInit (&buzzEnable, this, "", 0.0f, 1.0f, 0.0f, onBuzzEnable, true);
    FxParamInit (&buzzFrequency, this, "", 20.0f, 200.0f, 60.0f, onBuzzFrequency, true);
    FxParamInit (&buzzWidth, this, "", 10.0f, 100.0f, 40.0f, onBuzzWidth, true);
    FxParamInit (&lowpassCutoff, this, "", 20.0f, 20000.0f, 8000.0f, onLowpassCutoff, true);
    FxParamInit (&lowpassEnable, this, "", 0.0f, 1.0f, 0.0f, onLowpassEnable, true);
    FxParamInit (&highpassCutoff, this, "", 20.0f, 20000.0f, 40.0f, onHighpassCutoff, true);
    FxParamInit (&highpassEnable, this, "", 0.0f, 1.0f, 0.0f, onHighpassEnable, true);

    // 10 ms in samples, 480 at 48 kHz. It comes last because InterpLengthChanged passes the length
    // to the objects created above.
    SetInterpLength ((int64_t) ((double) sampleRate * 10.0 / 1000.0));
}

// The buffer loop covers the channel slots the constructor filled, so channels must not change
// during the object's life.
HumBuzz::~HumBuzz()
{
    HumNotchBankDelete (removalBank);
    HumNotchBankDelete (extractionBank);
    delete buzzRemover;
    delete buzzExtractor;
    BandLimitDestroy (bandLimit);
    BandLimitComplementDelete (complement);
    for (GainRamp* ramp : ramps)
        GainRampDestroy (ramp);
    GainRampDestroy (recoveryFade);
    for (int c = 0; c < channels; ++c)
    {
        VecFree (mainBuffer[c]);
        VecFree (tempBuffer[c]);
        VecFree (monitorBuffer[c]);
        VecFree (recoveryBuffer[c]);
    }
}

// ---------------------------------------------------------------------------
// Cell callbacks (audio thread, or construction)

void HumBuzz::onMonitor (FxParam*, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    hb->RunOrQueue (monitorSwitchCommand);
    hb->RunOrQueue (monitorFlagCommand);
}

void HumBuzz::monitorSwitchCommand (InterpFx* fx)
{
    HumBuzz* hb = static_cast<HumBuzz*> (fx);
    const bool fade = hb->CanInterpolate();
    if (fade)
        hb->StartInterp();
    if (hb->monitorCell.value == 0.0f)
    {
        // The fade-out starts from full level whatever the ramp held before. The three input ramps
        // are left alone, so the extraction filters keep their signal while their result fades.
        GainRampSetNow (hb->ramps[rampMonitorFade], 1.0f);
        GainRampSet (hb->ramps[rampMonitorFade], 0.0f, fade);
        return;
    }
    // The monitor path starts from cleared filters and fades in from silence.
    BandLimitComplementReset (hb->complement);
    hb->buzzExtractor->Reset();
    HumNotchBankReset (hb->extractionBank);
    // These filters stood idle while processMain ran, hence the resets above. Fading their inputs
    // rather than their sum lets them build up from silence instead of meeting a sudden step.
    for (int ramp : { rampComplementIn, rampBuzzExtractionIn, rampHumExtractionIn })
    {
        GainRampSetNow (hb->ramps[ramp], 0.0f);
        GainRampSet (hb->ramps[ramp], 1.0f, fade);
    }
    // The fade-in happens ahead of the filters, so the ramp behind them goes straight to 1. Left
    // at the 0 of the last switch-off, it would mute the monitor throughout the segment.
    GainRampSetNow (hb->ramps[rampMonitorFade], 1.0f);
}

void HumBuzz::monitorFlagCommand (InterpFx* fx)
{
    HumBuzz* hb = static_cast<HumBuzz*> (fx);
    hb->monitorOn = hb->monitorCell.value != 0.0f ? 1 : 0;
}

// The cell means enabled and the banks take off, so the value is inverted: 0 switches both banks
// off.
void HumBuzz::onHumEnable (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    HumNotchBankSetOff (hb->removalBank, param->value == 0.0f, fade);
    HumNotchBankSetOff (hb->extractionBank, param->value == 0.0f, fade);
}

void HumBuzz::onOutputGain (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    GainRampSet (hb->ramps[rampOutput], dbToGain (param->value), hb->CanInterpolate());
}

void HumBuzz::onMonitorGain (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    GainRampSet (hb->ramps[rampMonitor], dbToGain (param->value), hb->CanInterpolate());
}

void HumBuzz::onHumFrequency (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    HumNotchBankSetFrequency (hb->removalBank, param->value, fade);
    HumNotchBankSetFrequency (hb->extractionBank, param->value, fade);
}

void HumBuzz::onHarmonics (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    // The fraction is dropped, so 3.7 gives 3 harmonics.
    int count = (int) param->value;
    count = count < 1 ? 1 : (count > 10 ? 10 : count);
    HumNotchBankSetHarmonics (hb->removalBank, count, fade);
    HumNotchBankSetHarmonics (hb->extractionBank, count, fade);
}

void HumBuzz::onHumWidth (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    HumNotchBankSetWidth (hb->removalBank, param->value, fade);
    HumNotchBankSetWidth (hb->extractionBank, param->value, fade);
}

// Enabled becomes its opposite, bypass. The buzz effects have parameters of their own, so the
// value is posted to them instead of being set with a fade flag as for the hum banks.
void HumBuzz::onBuzzEnable (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const float bypass = param->value == 0.0f ? 1.0f : 0.0f;
    FxParamPost (&hb->buzzRemover->bypassParam, bypass);
    FxParamPost (&hb->buzzExtractor->bypassParam, bypass);
}

void HumBuzz::onBuzzFrequency (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    FxParamPost (&hb->buzzRemover->frequencyParam, param->value);
    FxParamPost (&hb->buzzExtractor->frequencyParam, param->value);
}

void HumBuzz::onBuzzWidth (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    FxParamPost (&hb->buzzRemover->widthParam, param->value);
    FxParamPost (&hb->buzzExtractor->widthParam, param->value);
}

// The band limiter and its complement must get the same cutoff; otherwise the monitor would no
// longer carry what the main path loses.
void HumBuzz::onLowpassCutoff (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    BandLimitSetLowpassFreq (hb->bandLimit, param->value, fade);
    BandLimitComplementSetLowpassFreq (hb->complement, param->value, fade);
}

void HumBuzz::onLowpassEnable (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    BandLimitSetLowpassEnable (hb->bandLimit, param->value != 0.0f, fade);
    BandLimitComplementSetLowpassEnable (hb->complement, param->value != 0.0f, fade);
}

void HumBuzz::onHighpassCutoff (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    BandLimitSetHighpassFreq (hb->bandLimit, param->value, fade);
    BandLimitComplementSetHighpassFreq (hb->complement, param->value, fade);
}

void HumBuzz::onHighpassEnable (FxParam* param, Fx* owner)
{
    HumBuzz* hb = moduleOf (owner);
    const bool fade = hb->CanInterpolate();
    BandLimitSetHighpassEnable (hb->bandLimit, param->value != 0.0f, fade);
    BandLimitComplementSetHighpassEnable (hb->complement, param->value != 0.0f, fade);
}

// ---------------------------------------------------------------------------
// State

void HumBuzz::InterpLengthChanged (int64_t length)
{
    HumNotchBankSetInterpLength (removalBank, length);
    HumNotchBankSetInterpLength (extractionBank, length);
    BandLimitSetFadeLength (bandLimit, (int) length);
    BandLimitComplementSetFadeLength (complement, (int) length);
    for (GainRamp* ramp : ramps)
        GainRampSetRampLength (ramp, length);
    SampleGuardSetFadeLength (&outputGuard, (int) length);
    GainRampSetRampLength (recoveryFade, length);
}

// Clears signal history only; settings and the output, monitor and switch ramps stay as they are.
void HumBuzz::ClearState()
{
    HumNotchBankReset (removalBank);
    HumNotchBankReset (extractionBank);
    buzzRemover->Reset();
    buzzExtractor->Reset();
    XfadeFilterReset (bandLimit->lowpass);
    XfadeFilterReset (bandLimit->highpass);
    BandLimitComplementReset (complement);
}

// ---------------------------------------------------------------------------
// Processing

void HumBuzz::guardOutputs (float* const* y, int count, int n)
{
    if (! SampleGuardProcessFirst (&outputGuard, y, count, n))
        return;
    ClearState();
    GainRampSetNow (recoveryFade, 0.0f);
    GainRampSet (recoveryFade, 1.0f, true);
    recovering = true;
}

const float* const* HumBuzz::recoveringInput (const float* const* x, int n)
{
    if (! recovering)
        return x;
    GainRampProcess (recoveryFade, x, recoveryBuffer, n);
    // Checked after the ramp has run: the block in which the fade ends still comes from
    // recoveryBuffer, and the next one uses the input directly.
    recovering = GainRampIsRamping (recoveryFade);
    return recoveryBuffer;
}

// The whole chain works in place in the first channels outputs, without the work buffers.
void HumBuzz::processMain (const float* const* x, float* const* y, int n)
{
    BandLimitProcess (bandLimit, x, y, n);
    HumNotchBankProcess (removalBank, y, y, n);
    buzzRemover->DoProcess (y, y, n);
    RunGainRamp (ramps[rampOutput], y, y, channels, n);
    VecMultiClear (y + channels, channels, n);
}

void HumBuzz::processMonitoring (const float* const* x, float* const* y, int n)
{
    float* const* w = mainBuffer;
    float* const* t = tempBuffer;
    float* const* m = monitorBuffer;
    BandLimitProcess (bandLimit, x, w, n);
    BandLimitComplementProcess (complement, x, m, n);
    // Extraction has to read w before the removal bank overwrites it on the next line, or there
    // would be no hum left to extract.
    HumNotchBankProcess (extractionBank, w, t, n);
    HumNotchBankProcess (removalBank, w, w, n);
    // Writes to y and not to w, because the buzz extractor below still needs the signal with its
    // buzz.
    buzzRemover->DoProcess (w, y, n);
    VecMultiAdd (m, t, channels, n);
    buzzExtractor->DoProcess (w, t, n);
    VecMultiAdd (m, t, channels, n);
    RunGainRamp (ramps[rampMonitor], m, y + channels, channels, n);
}

void HumBuzz::ProcessSteady (const float* const* input, float* const* y, int64_t n)
{
    const float* const* x = recoveringInput (input, (int) n);
    if (monitorOn != 0)
        processMonitoring (x, y, (int) n);
    else
        processMain (x, y, (int) n);
    // The main path writes zeros to the monitor outputs.
    guardOutputs (y, monitorOn != 0 ? 2 * channels : channels, (int) n);
}

// Both chains run whatever monitorOn says, so the same code serves both directions. Switching on,
// the three input ramps rise while the monitor fade stands at 1; switching off, only the monitor
// fade moves.
void HumBuzz::ProcessInterp (const float* const* input, float* const* y, int64_t count)
{
    const int n = (int) count;
    const float* const* x = recoveringInput (input, n);
    float* const* w = mainBuffer;
    float* const* t = tempBuffer;
    float* const* m = monitorBuffer;
    BandLimitProcess (bandLimit, x, w, n);
    RunGainRamp (ramps[rampComplementIn], x, t, channels, n);
    BandLimitComplementProcess (complement, t, m, n);
    // Takes its copy of w before the hum is removed from it in place.
    RunGainRamp (ramps[rampHumExtractionIn], w, t, channels, n);
    HumNotchBankProcess (removalBank, w, w, n);
    HumNotchBankProcess (extractionBank, t, t, n);
    VecMultiAdd (m, t, channels, n);
    // t is free again once the hum has been added to m. It now takes the signal without hum but
    // with buzz, which must happen before buzzRemover overwrites w.
    RunGainRamp (ramps[rampBuzzExtractionIn], w, t, channels, n);
    buzzRemover->DoProcess (w, w, n);
    RunGainRamp (ramps[rampOutput], w, y, channels, n);
    buzzExtractor->DoProcess (t, t, n);
    VecMultiAdd (m, t, channels, n);
    RunGainRamp (ramps[rampMonitor], m, m, channels, n);
    RunGainRamp (ramps[rampMonitorFade], m, y + channels, channels, n);
    guardOutputs (y, 2 * channels, n);
}
