/*
 * Keeps the plain value of a parameter and converts it to and from the normalised scale and text.
 * A control's move goes through FromNormalized to SetValue, which clamps it, stores it, runs the
 * callback and posts it to the linked cell. Range and default come from that cell at Link time,
 * and text work is passed to the value type or to a plain fallback.
 */
#include "dsp/FxUIParam.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <cmath>

namespace
{
// Soft take-over tolerance: 1/256 of the normalised range.
constexpr float pickupTolerance = 1.0f / 256.0f;

// The text of a record that was never given a type.
const FxUIParamType untypedValue ("", "%g", nullptr, nullptr, nullptr);

// Clamps to 0..1; a NaN gives 0, so no host ever sees a NaN normalised value.
float clampUnitOrZero (float v)
{
    // The negated test is what catches a NaN, since each comparison with one is false.
    if (! (v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}
}

FxUIParam::~FxUIParam()
{
    ReleaseName();
}

void FxUIParam::Init (const char* newName, const FxUIParamType* newType, int newFlags, FxParam* newTarget,
                      FxUIParamCallback newCallback, void* newUser)
{
    // Must come before name and flags are overwritten, because it reads both to decide whether to
    // free the old name.
    ReleaseName();
    name = newName;
    type = newType;
    flags = newFlags;
    callback = newCallback;
    user = newUser;
    pickupState = (newFlags & FXUI_PICKUP) != 0 ? FXUI_PICKUP_UNDECIDED : FXUI_PICKUP_FOLLOWING;
    value = 0.0f;
    min = 0.0f;
    max = 1.0f;
    def = 0.0f;
    power = 1.0f;
    // Last, because the cell's value, range and default replace the plain ones set above.
    Link (newTarget);
}

void FxUIParam::Link (FxParam* newTarget)
{
    target = newTarget;
    if (target != nullptr)
    {
        value = target->value;
        min = target->min;
        max = target->max;
        def = target->def;
    }
}

void FxUIParam::SetValue (float x)
{
    // A NaN would pass the clamp and reach the audio thread's filters.
    if (! std::isnan (x))
    {
        const float v = x > max ? max : (x < min ? min : x);
        // The clamped value is compared, so with max 1 and value 1, setting 5 neither runs the
        // callback nor posts.
        if (v != value)
        {
            value = v;
            if (callback != nullptr)
                callback (this, user, v);
            if (target != nullptr)
                FxParamPost (target, v);
        }
    }
    LogValue();
}

void FxUIParam::SetNormalizedPickup (float v)
{
    // With the value at 0.5 and a first v of 0.8, the state becomes ABOVE, and moves are ignored
    // until v is at most about 0.504. A control that jumps past the value also takes over.
    if (pickupState == FXUI_PICKUP_UNDECIDED)
        pickupState = GetNormalized() <= v ? FXUI_PICKUP_ABOVE : FXUI_PICKUP_BELOW;

    if (pickupState == FXUI_PICKUP_BELOW)
    {
        if (! (v >= GetNormalized() - pickupTolerance))
            return;
    }
    else if (pickupState == FXUI_PICKUP_ABOVE)
    {
        if (! (v <= GetNormalized() + pickupTolerance))
            return;
    }
    pickupState = FXUI_PICKUP_FOLLOWING;
    SetValue (FromNormalized (v));
}

float FxUIParam::ToNormalized (float x) const
{
    float r = 0.0f;
    // For a range of 20 to 20000, 200 gives log 10 / log 1000, about 0.333.
    if ((flags & FXUI_LOG) != 0)
    {
        // min = max would divide 0 by 0; x <= 0 has no logarithm.
        if (max > 0.0f && min > 0.0f && x > 0.0f && max != min)
            r = logf (x / min) / logf (max / min);
    }
    else if (max != min)
    {
        r = (x - min) / (max - min);
    }
    // Inverse of the power in FromNormalized: with power 2, 0.25 becomes 0.5 here and 0.5 goes
    // back to 0.25. An x below min can give a NaN, which the final clamp turns into 0.
    if (power != 1.0f)
        r = powf (r, 1.0f / power);
    return clampUnitOrZero (r);
}

float FxUIParam::FromNormalized (float v) const
{
    // A NaN passes on and SetValue refuses it, so the value stays.
    if (v < 0.0f)
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    if (power != 1.0f)
        v = powf (v, power);

    if ((flags & FXUI_LOG) != 0)
    {
        if (max <= 0.0f || min <= 0.0f)
            return 0.0f;
        return min * powf (max / min, v);
    }
    const float d = (max - min) * v;
    // roundf takes halves away from zero: 4.5 steps above min become 5.
    return (flags & FXUI_INTEGER) != 0 ? min + roundf (d) : min + d;
}

float FxUIParam::ParseText (const char* text) const
{
    return typeOrFallback()->Parse (text);
}

char* FxUIParam::GetText (char* buffer) const
{
    return FormatText (value, buffer);
}

char* FxUIParam::FormatText (float x, char* buffer) const
{
    return typeOrFallback()->Format (x, buffer, FX_UI_TEXT_SIZE);
}

void FxUIParam::FormatValueText (float x, char* buffer) const
{
    typeOrFallback()->FormatValue (x, buffer, FX_UI_TEXT_SIZE);
}

void FxUIParam::GetUnitsText (char* buffer) const
{
    FormatUnitsText (value, buffer);
}

void FxUIParam::FormatUnitsText (float x, char* buffer) const
{
    typeOrFallback()->FormatUnits (x, buffer, FX_UI_TEXT_SIZE);
}

void FxUIParam::GetName (char* buffer) const
{
    FxUICopyText (buffer, FX_UI_TEXT_SIZE, GetNameText());
}

void FxUIParam::NotifyChange()
{
    if (callback != nullptr)
        callback (this, user, value);
}

void FxUIParam::LogValue() const
{
    // The level is tested first so that no text is formatted when debug logging is off.
    if (VmLogLevel >= VM_LOG_DEBUG)
    {
        char text[FX_UI_TEXT_SIZE];
        GetText (text);
        VmLogDebug ("FxUIParam", "%.127s %s\n", GetNameText(), text);
    }
}

void FxUIParam::ReleaseName()
{
    // Clearing the flag makes a second call harmless, and the literal left as the name is never
    // passed to DspFree.
    if ((flags & FXUI_OWNED_NAME) != 0 && name != nullptr)
    {
        DspFree (const_cast<char*> (name));
        flags &= ~FXUI_OWNED_NAME;
        name = "";
    }
}

const FxUIParamType* FxUIParam::typeOrFallback() const
{
    return type != nullptr ? type : &untypedValue;
}
