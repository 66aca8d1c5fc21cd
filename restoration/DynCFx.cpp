/*
 * Cell callbacks pass most settings straight to the gain computer, detector, key filter or delay
 * line, while enable and listen each issue a begin and an end command. The begin command sets four
 * ramps, and the end command updates the flag that steady processing follows. During a switch,
 * ProcessInterp mixes the gain path, the dry input and the key through those ramps; otherwise
 * ProcessSteady outputs one of them directly. Both reach ProcessCore, which feeds the detector
 * from the key before it delays the input and applies the gain. All of this depends on build
 * having created every object and buffer, which the ready flag records.
 */
#include "restoration/DynCFx.h"

#include "dsp/AllocHooks.h"
#include "dsp/BiquadDesign.h"
#include "dsp/EqObjInterp.h"
#include "dsp/GainRamp.h"
#include "dsp/MultiDelay.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"
#include "restoration/GateDetector.h"
#include "restoration/GateGainComputer.h"

#include <algorithm>

namespace
{
// Also sizes the local pointer arrays in ProcessCore, so the channel count must stay within it.
constexpr int maxChannels = 4;
// Detector bins and gain updates both every 1.5 ms; switches take 4 ms.
constexpr double detectorWindowMs = 1.5;
constexpr float updatePeriodMs = 1.5f;
constexpr double switchMs = 4.0;
// Key sources: 0 the input as it is, 1..6 through the key filter (4..6 from
// the side-chain when there is one), anything else feeds no key.
constexpr int keyFilteredFirst = 1;
constexpr int keyFilteredLast = 6;
constexpr int keyExternalFirst = 4;

// Used for the base class and the channels member alike so that the two agree: 0 becomes 1 and 6
// becomes 4.
int clampChannels (int n)
{
    return n < 1 ? 1 : (n > maxChannels ? maxChannels : n);
}

// The cast is unchecked; it holds because build registers the callbacks with this effect as their
// owner.
DynCFx* effectOf (Fx* owner)
{
    return static_cast<DynCFx*> (owner);
}

// One ramp's part in a switch: gain := from at once, then towards to
// (ramped or at once); from == to sets the gain with no ramp running.
struct RampMove
{
    float from;
    float to;
    bool keep;   // the ramp is left as it is
};

constexpr RampMove fadeIn = { 0.0f, 1.0f, false };
constexpr RampMove fadeOut = { 1.0f, 0.0f, false };
constexpr RampMove one = { 1.0f, 1.0f, false };
constexpr RampMove zero = { 0.0f, 0.0f, false };
constexpr RampMove keep = { 0.0f, 0.0f, true };

// The moves of the wet-input, wet-output, dry and listen ramps.
struct SwitchMoves
{
    RampMove ramp[4];
};

// The mix starts as the input alone (wet 0, dry 1), which is what a switched-off effect puts out,
// and ends as the gain path alone.
constexpr SwitchMoves enableOn = { { fadeIn, one, fadeOut, zero } };
// With listen already set, the switch goes from the input directly to the key, so both wet ramps
// stay at 0.
constexpr SwitchMoves enableOnListening = { { zero, zero, fadeOut, fadeIn } };
// The two wet ramps act in series, so their gains multiply. The first is held at 1 here and the
// second alone shapes the fade-out.
constexpr SwitchMoves enableOff = { { one, fadeOut, fadeIn, zero } };
// The dry ramp is not touched, since it already rests at 0 once the effect is on.
constexpr SwitchMoves listenOn = { { one, fadeOut, keep, fadeIn } };
constexpr SwitchMoves listenOnWhileOff = { { zero, zero, fadeOut, fadeIn } };
constexpr SwitchMoves listenOff = { { fadeIn, one, zero, fadeOut } };
constexpr SwitchMoves listenOffWhileOff = { { zero, zero, fadeIn, fadeOut } };

// The ramps must come in the order of the Ramp enum, because the tables are matched by index only.
// Each start gain is set before its target, so a move begins from the table's value and not from
// wherever an earlier fade had got to.
void applyMoves (GainRamp* const* ramps, const SwitchMoves& moves, bool ramped)
{
    for (int i = 0; i < 4; ++i)
    {
        const RampMove& m = moves.ramp[i];
        if (m.keep)
            continue;
        GainRampSetNow (ramps[i], m.from);
        GainRampSet (ramps[i], m.to, ramped);
    }
}
} // namespace

DynCFx::DynCFx (float sampleRate, int numChannels)
    : InterpFx (sampleRate, clampChannels (numChannels), clampChannels (numChannels), "DynCFx"),
      channels (clampChannels (numChannels))
{
    build();
}

// Only the input side is clamped here. The block bodies write the first channels outputs, so a
// derived effect that uses them needs at least that many.
DynCFx::DynCFx (float sampleRate, int numChannels, int numOutputs)
    : InterpFx (sampleRate, clampChannels (numChannels), numOutputs, "DynCFx"),
      channels (clampChannels (numChannels))
{
    build();
}

void DynCFx::build()
{
    const float fs = GetSampleRate();

    // At 48000 Hz this gives 72 samples, and at 44100 Hz 66.15 is cut to 66. The minimum of 1
    // matters because ProcessCore uses the window as a step length, and a step of 0 would never
    // finish its loop.
    detectorWindow = std::max ((int64_t) 1, (int64_t) ((double) (int) fs * detectorWindowMs / 1000.0));
    detector = GateDetectorCreate (channels, (int) detectorWindow);
    if (detector != nullptr)
    {
        gainComputer = static_cast<GateGainComputer*> (DspMalloc (sizeof (GateGainComputer)));
        // The gain computer is given the detector, so it is made only when the detector exists. A
        // failed init ends as a null pointer, which keeps ready false and makes the setting
        // callbacks skip it.
        if (gainComputer != nullptr && ! GateGainComputerInit (gainComputer, fs, channels, 0.0f, updatePeriodMs, detector))
        {
            GateGainComputerDelete (gainComputer);
            gainComputer = nullptr;
        }
    }
    // 5 ms is 240 samples at 48000 Hz; at 44100 Hz, 220.5 is cut to 220.
    maxLookAhead = std::max ((int64_t) 1, (int64_t) ((double) fs * (double) kDynCFxMaxLookAheadMs / 1000.0));
    lookAhead = MultiDelayCreate (channels, maxLookAhead);
    keyFilter = EqObjInterpCreate (BIQUAD_BANDPASS_INVERTED, channels);

    // The buffer and ramp loops below can only turn this false. Whatever was created before a
    // failure is kept until the destructor.
    ready = detector != nullptr && gainComputer != nullptr && lookAhead != nullptr && keyFilter != nullptr;
    for (int c = 0; c < channels; ++c)
    {
        keyBuffers[c] = VecAlloc (kDynCFxBlockSize);
        dryBuffers[c] = VecAlloc (kDynCFxBlockSize);
        ready = ready && keyBuffers[c] != nullptr && dryBuffers[c] != nullptr;
    }
    for (GainRamp*& ramp : ramps)
    {
        ramp = GainRampCreate (channels);
        ready = ready && ramp != nullptr;
    }
    if (! ready && VmLogLevel >= VM_LOG_ERROR)
        VmLogError ("DynCFx", "no memory for the gain path; the effect passes its input through");

    // The cells come after the objects and the ready flag because their callbacks test both. The
    // on flag starts false and follows enableCell only through EnableSwitchEnd.
    FxParamInit (&enableCell, this, "", 0.0f, 1.0f, 1.0f, onEnable, true);
    FxParamInit (&kneeCell, this, "", 0.0f, 24.0f, 0.0f, onKnee, true);
    FxParamInit (&thresholdCell, this, "", -72.0f, 0.0f, -30.0f, onThreshold, true);
    FxParamInit (&ratioCell, this, "", 1.0f, 50.0f, 2.5f, onRatio, true);
    FxParamInit (&makeupCell, this, "", -24.0f, 24.0f, 0.0f, onMakeup, true);
    FxParamInit (&attackCell, this, "", 0.1f, 1000.0f, 2.0f, onAttack, true);
    FxParamInit (&releaseCell, this, "", 1.0f, 2000.0f, 5.0f, onRelease, true);
    FxParamInit (&lookAheadCell, this, "", 0.0f, kDynCFxMaxLookAheadMs, 0.0f, onLookAhead, true);
    FxParamInit (&detectorModeCell, this, "", 0.0f, 1.0f, 1.0f, onDetectorMode, true);
    FxParamInit (&keySourceCell, this, "", 0.0f, 7.0f, 0.0f, onKeySource, true);
    FxParamInit (&listenCell, this, "", 0.0f, 1.0f, 0.0f, onListen, true);
    FxParamInit (&keyFilterTypeCell, this, "", 0.0f, 12.0f, (float) BIQUAD_BANDPASS_INVERTED, onKeyFilterType, true);
    FxParamInit (&keyFilterFreqCell, this, "", 20.0f, 20000.0f, 1000.0f, onKeyFilterShape, true);
    FxParamInit (&keyFilterWidthCell, this, "", 0.01f, 4.0f, 1.0f, onKeyFilterShape, true);

    SetFixedBlocks (true);
    SetNoBlockAlignment (true);
    SetBlockSize (kDynCFxBlockSize);
    // 4 ms is 192 samples at 48000 Hz.
    SetInterpLength ((int64_t) ((double) fs * switchMs / 1000.0));
    InterpFx::Reset();
}

DynCFx::~DynCFx()
{
    // The gain computer was handed the detector at init, so it is deleted first.
    GateGainComputerDelete (gainComputer);
    GateDetectorDelete (detector);
    MultiDelayDestroy (lookAhead);
    EqObjInterpDelete (keyFilter);
    for (int c = 0; c < channels; ++c)
    {
        VecFree (keyBuffers[c]);
        VecFree (dryBuffers[c]);
    }
    for (GainRamp* ramp : ramps)
        GainRampDestroy (ramp);
}

// A null callback turns the hook off through hookOn, which is the flag ProcessCore tests before
// each call.
void DynCFx::SetKeyHook (DynCFxKeyHook callback, void* user, bool beforeFilter)
{
    hook = callback;
    hookUser = user;
    hookBeforeFilter = beforeFilter;
    hookOn = callback != nullptr;
}

// ---------------------------------------------------------------------------
// State

void DynCFx::ClearState()
{
    // When creation failed, some of these pointers may be null.
    if (! ready)
        return;
    EqObjInterpReset (keyFilter);
    GateGainComputerReset (gainComputer);
    GateDetectorReset (detector);
    MultiDelayClear (lookAhead);
}

void DynCFx::InterpLengthChanged (int64_t length)
{
    if (! ready)
        return;
    // The filter, the ramps and the delay line share one length so that their fades span the same
    // segment.
    EqObjInterpSetInterpLength (keyFilter, length);
    for (GainRamp* ramp : ramps)
        GainRampSetRampLength (ramp, length);
    MultiDelaySetFadeLength (lookAhead, length);
}

void DynCFx::restartGainPath()
{
    // The detector and the key filter have not run while the effect was
    // off; the look-ahead line has, so it stays.
    GateGainComputerReset (gainComputer);
    EqObjInterpReset (keyFilter);
}

// ---------------------------------------------------------------------------
// Cell callbacks (audio thread, or construction)

void DynCFx::onEnable (FxParam*, Fx* owner)
{
    DynCFx* fx = effectOf (owner);
    if (! fx->ready)
        return;
    // The order matters: the begin command must still see the old on flag to know whether the gain
    // path has been idle. If the end command ran first, a switch-on would skip restartGainPath.
    fx->RunOrQueue (EnableSwitchBegin);
    fx->RunOrQueue (EnableSwitchEnd);
}

void DynCFx::onListen (FxParam*, Fx* owner)
{
    DynCFx* fx = effectOf (owner);
    if (! fx->ready)
        return;
    fx->RunOrQueue (ListenSwitchBegin);
    fx->RunOrQueue (ListenSwitchEnd);
}

void DynCFx::setOnGainComputer (Fx* owner, void (*set) (GateGainComputer*, float), float value)
{
    // Tests the pointer and not ready, so settings still reach a gain computer that exists when
    // another allocation failed.
    DynCFx* fx = effectOf (owner);
    if (fx->gainComputer != nullptr)
        set (fx->gainComputer, value);
}

void DynCFx::onKnee (FxParam* param, Fx* owner)
{
    setOnGainComputer (owner, GateGainComputerSetKnee, param->value);
}

void DynCFx::onThreshold (FxParam* param, Fx* owner)
{
    setOnGainComputer (owner, GateGainComputerSetThreshold, param->value);
}

void DynCFx::onRatio (FxParam* param, Fx* owner)
{
    // The curve expands for ratios up to 1, so the cell value is inverted. A setting of 2.5
    // becomes 0.4, a slope of 2.5 dB out per dB in below the threshold: with the threshold at -30
    // dB and no knee or makeup, -40 dB in gives -55 dB out. The cell's range starts at 1, which
    // keeps the result at or below 1.
    const bool expander = effectOf (owner)->expander;
    setOnGainComputer (owner, GateGainComputerSetRatio, expander ? 1.0f / param->value : param->value);
}

void DynCFx::onMakeup (FxParam* param, Fx* owner)
{
    setOnGainComputer (owner, GateGainComputerSetMakeup, param->value);
}

void DynCFx::onAttack (FxParam* param, Fx* owner)
{
    setOnGainComputer (owner, GateGainComputerSetAttack, param->value);
}

void DynCFx::onRelease (FxParam* param, Fx* owner)
{
    setOnGainComputer (owner, GateGainComputerSetRelease, param->value);
}

void DynCFx::onLookAhead (FxParam* param, Fx* owner)
{
    DynCFx* fx = effectOf (owner);
    if (fx->lookAhead == nullptr)
        return;
    // The fraction is dropped: 2 ms at 44100 Hz is 88.2, so 88 samples. The reported value is held
    // to the line's maximum.
    const int64_t samples = (int) (fx->GetSampleRate() * param->value / 1000.0f);
    MultiDelaySetDelay (fx->lookAhead, samples, fx->CanInterpolate());
    fx->lookAheadSamples = std::min (samples, fx->maxLookAhead);
}

void DynCFx::onDetectorMode (FxParam* param, Fx* owner)
{
    DynCFx* fx = effectOf (owner);
    // Exactly 0 selects energy and any other value peak. Setting the mode also resets the
    // detector, even if the mode is unchanged, since summed squares and peak values cannot share
    // the same bins.
    if (fx->detector != nullptr)
        GateDetectorSetMode (fx->detector, param->value == 0.0f);
}

void DynCFx::onKeySource (FxParam* param, Fx* owner)
{
    DynCFx* fx = effectOf (owner);
    if ((int) param->value != 0)
        return;
    for (int c = 0; c < fx->channels; ++c)
        if (fx->keyBuffers[c] != nullptr)
            VecClear (fx->keyBuffers[c], kDynCFxBlockSize);
}

void DynCFx::onKeyFilterType (FxParam* param, Fx* owner)
{
    DynCFx* fx = effectOf (owner);
    if (fx->keyFilter != nullptr)
        EqObjInterpSetType (fx->keyFilter, (int) param->value, fx->CanInterpolate());
}

void DynCFx::onKeyFilterShape (FxParam*, Fx* owner)
{
    effectOf (owner)->setKeyFilter();
}

// Frequency and width share this path because the filter takes its parameters as one set, so a
// change to either cell sends both.
void DynCFx::setKeyFilter()
{
    if (keyFilter == nullptr)
        return;
    const BiquadParams params = { GetSampleRate(), keyFilterFreqCell.value, keyFilterWidthCell.value, 0.0f, 1.0f };
    EqObjInterpSetParams (keyFilter, params, CanInterpolate());
}

// ---------------------------------------------------------------------------
// Switching commands

void DynCFx::EnableSwitchBegin (InterpFx* f)
{
    DynCFx* fx = static_cast<DynCFx*> (f);
    // When no interpolation is possible, no segment is started and the ramps jump to their end
    // values.
    const bool ramped = fx->CanInterpolate();
    if (ramped)
        fx->StartInterp();
    if (fx->enableCell.value == 0.0f)
    {
        applyMoves (fx->ramps, enableOff, ramped);
        return;
    }
    // Only a start from off resets the gain path; enabling an effect that is already on keeps its
    // detector and filter history.
    if (! fx->on)
        fx->restartGainPath();
    applyMoves (fx->ramps, fx->listening ? enableOnListening : enableOn, ramped);
}

void DynCFx::EnableSwitchEnd (InterpFx* f)
{
    DynCFx* fx = static_cast<DynCFx*> (f);
    // The cell is read when the command runs, so the flag takes the newest value, not necessarily
    // the one that issued the command.
    fx->on = fx->enableCell.value != 0.0f;
    if (! fx->on)
        fx->ClearBuffers();
}

void DynCFx::ListenSwitchBegin (InterpFx* f)
{
    DynCFx* fx = static_cast<DynCFx*> (f);
    const bool ramped = fx->CanInterpolate();
    if (ramped)
        fx->StartInterp();
    // The on flag picks the table, so the fade is chosen by the last completed enable switch and
    // not by enableCell.
    if (fx->listenCell.value != 0.0f)
        applyMoves (fx->ramps, fx->on ? listenOn : listenOnWhileOff, ramped);
    else
        applyMoves (fx->ramps, fx->on ? listenOff : listenOffWhileOff, ramped);
}

void DynCFx::ListenSwitchEnd (InterpFx* f)
{
    DynCFx* fx = static_cast<DynCFx*> (f);
    fx->listening = fx->listenCell.value != 0.0f;
}

// ---------------------------------------------------------------------------
// Processing

void DynCFx::passThrough (const float* const* inputs, float* const* outputs, int64_t n)
{
    // The first channels outputs must be valid pointers; only the extra ones may be null, and
    // those are silenced.
    VecMultiMove (outputs, inputs, channels, (int) n);
    for (int c = channels; c < GetNumOut(); ++c)
        if (outputs[c] != nullptr)
            VecClear (outputs[c], (int) n);
}

void DynCFx::ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n)
{
    runInBlocks (inputs, outputs, n, &DynCFx::processSteadyBlock);
}

void DynCFx::runInBlocks (const float* const* inputs, float* const* outputs, int64_t n, BlockBody body)
{
    if (! ready)
    {
        passThrough (inputs, outputs, n);
        return;
    }
    // DoProcess never passes more than one internal block; a direct caller
    // may, and the buffers hold one block.
    const float* in[FX_MAX_CHANNELS];
    // The pointers are advanced after each chunk, so copies are used and the caller's arrays stay
    // as they were.
    float* out[FX_MAX_CHANNELS];
    FxCopyPointers (in, inputs, NumInputPointers());
    FxCopyPointers (out, outputs, GetNumOut());
    for (int64_t done = 0; done < n;)
    {
        // 2500 samples run as 1024, 1024 and 452.
        const int64_t chunk = std::min ((int64_t) kDynCFxBlockSize, n - done);
        (this->*body) (in, out, chunk);
        FxAdvancePointers (in, NumInputPointers(), chunk);
        FxAdvancePointers (out, GetNumOut(), chunk);
        done += chunk;
    }
}

void DynCFx::processSteadyBlock (const float* const* inputs, float* const* outputs, int64_t n)
{
    if (on)
    {
        // Runs in full while listening too: it fills the key buffers that then replace the output,
        // and it keeps the gain and the delay line current for the fade back.
        ProcessCore (inputs, outputs, n);
        if (listening)
            VecMultiMove (outputs, keyBuffers, channels, (int) n);
        return;
    }
    // The key buffers are borrowed below as the destination for the delayed samples, so the output
    // stays the undelayed input.
    VecMultiMove (outputs, inputs, channels, (int) n);
    // The look-ahead line keeps running so that a later switch-on fades to
    // the current delayed input, not to what the line held at switch-off.
    MultiDelayProcess (lookAhead, inputs, keyBuffers, n);
}

void DynCFx::ProcessInterp (const float* const* inputs, float* const* outputs, int64_t n)
{
    runInBlocks (inputs, outputs, n, &DynCFx::processInterpBlock);
}

void DynCFx::processInterpBlock (const float* const* inputs, float* const* outputs, int64_t count)
{
    const int n = (int) count;
    // The dry copy is taken first because the outputs may share memory with the inputs, and
    // ProcessCore would overwrite them.
    GainRampProcess (ramps[rampDry], inputs, dryBuffers, n);
    ProcessCore (inputs, outputs, count);
    // The wet-input fade acts on the gain path's output: faded at its input,
    // a path that is not in place would be overwritten by the full gated
    // signal (which, with the dry fade, swells by up to 6 dB), and a
    // look-ahead would bring the fade in late.
    GainRampProcess (ramps[rampWetIn], outputs, outputs, n);
    GainRampProcess (ramps[rampWetOut], outputs, outputs, n);
    VecMultiAdd (outputs, dryBuffers, channels, n);

    GainRamp* listen = ramps[rampListen];
    // A listen ramp resting at 0 would add nothing, so it is skipped. The key is scaled in place,
    // which is possible only because ProcessCore has finished with it for this block.
    if (GainRampIsRamping (listen) || listen->gain != 0.0f)
    {
        GainRampProcess (listen, keyBuffers, keyBuffers, n);
        VecMultiAdd (outputs, keyBuffers, channels, n);
    }
}

void DynCFx::ProcessCore (const float* const* inputs, float* const* outputs, int64_t n)
{
    const int m = (int) keySourceCell.value;
    const int numIn = channels;
    const int numSc = GetNumSc();
    // Without side-chain channels, sources 4 to 6 fall back to the effect's own input, still
    // through the key filter.
    const bool external = m >= keyExternalFirst && numSc > 0;
    const bool filtered = m >= keyFilteredFirst && m <= keyFilteredLast;

    const float* source[maxChannels];
    float* key[maxChannels];
    const float* signal[maxChannels];
    float* out[maxChannels];
    for (int c = 0; c < numIn; ++c)
    {
        // Side-chain pointers follow the main inputs. With equal counts they pair up channel by
        // channel; otherwise the first side-chain channel keys every channel, so a stereo input
        // with a mono side-chain reads inputs[2] twice.
        source[c] = external ? (numSc == numIn ? inputs[numIn + c] : inputs[numIn]) : inputs[c];
        key[c] = keyBuffers[c];
        signal[c] = inputs[c];
        out[c] = outputs[c];
    }

    for (int64_t left = n; left > 0;)
    {
        const int64_t countdown = GateGainComputerCountdown (gainComputer);
        // Pieces end where the gain computer's countdown does, so the detector is not fed past
        // that point before the gain step runs. With 100 samples left and a countdown of 30, the
        // piece is 30. A countdown of 0 takes one detector window instead, which also keeps the
        // loop moving.
        const int64_t piece = std::min (left, countdown == 0 ? detectorWindow : countdown);

        // The hook is called once per piece, not once per block, so its sample count varies. At
        // this position it sees the unfiltered source.
        if (hookOn && hookBeforeFilter)
            hook (hookUser, source, piece, numIn);
        if (m == 0)
        {
            // The detector reads the source directly; the copy is for listening and for a hook
            // placed after the filter.
            VecMultiMove (key, source, numIn, (int) piece);
            GateDetectorProcess (detector, source, piece);
        }
        else if (filtered)
        {
            EqObjInterpProcess (keyFilter, source, key, piece);
            GateDetectorProcess (detector, key, piece);
        }
        if (hookOn && ! hookBeforeFilter)
            hook (hookUser, key, piece, numIn);

        // The key has been measured by now, so writing the output cannot disturb it when input and
        // output share memory. With a look-ahead, the gain derived from the newest key samples
        // meets older signal, so it can move before a transient arrives.
        MultiDelayProcess (lookAhead, signal, out, piece);
        GateGainComputerProcessInPlace (gainComputer, out, piece);

        for (int c = 0; c < numIn; ++c)
        {
            source[c] += piece;
            key[c] += piece;
            signal[c] += piece;
            out[c] += piece;
        }
        left -= piece;
    }
}

// ---------------------------------------------------------------------------
// Meters and state

bool DynCFxIsOn (const DynCFx* fx)
{
    return fx->IsOn();
}

bool DynCFxGetDetectorLevels (DynCFx* fx, float* minDb, float* maxDb)
{
    GateDetector* detector = fx->GetDetector();
    if (detector == nullptr)
        return false;
    // Each take also clears what it reads, so all three run even when no samples were counted;
    // otherwise old extremes would leak into the next reading. This allows for one reader only. If
    // the level never rose above the floor, the minimum is still kGateDetectorLowestReset.
    const bool valid = GateDetectorTakeValid (detector);
    const float lowest = GateDetectorTakeMin (detector);
    const float highest = GateDetectorTakeMax (detector);
    if (valid)
    {
        *minDb = lowest;
        *maxDb = highest;
    }
    return valid;
}

bool DynCFxGetGainLevels (DynCFx* fx, float* minDb, float* maxDb)
{
    GateGainComputer* gc = fx->GetGainComputer();
    if (gc == nullptr)
        return false;
    float lowest = 0.0f;
    float highest = 0.0f;
    // The range is taken into locals so that it is consumed on every call, while the caller's
    // values stay untouched when nothing was processed.
    GateGainComputerTakeGainRange (gc, &lowest, &highest);
    const bool valid = GateGainComputerTakeValid (gc);
    if (valid)
    {
        *minDb = lowest;
        *maxDb = highest;
    }
    return valid;
}
