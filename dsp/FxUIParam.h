// The engine parameter record that the host, the editor and the presets see:
// name, plain value with range and default, the normalised 0..1 mapping, text
// and parsing through its value type, and the lock-free post of each new value
// to the DSP cell that uses it. Written from the host's main thread, the
// message thread or the audio thread (host automation); writes to one record
// must not overlap (the processor lock orders them). No allocation.
#pragma once

#include "dsp/FxParam.h"
#include "dsp/FxUIParamType.h"

enum FxUIParamFlags
{
    FXUI_LOG = 0x01,               // logarithmic normalised scale
    FXUI_PICKUP = 0x02,            // starts undecided: a control takes over only when it reaches the value
    FXUI_INTEGER = 0x04,           // denormalised values are whole steps from min
    FXUI_OWNED_NAME = 0x08,        // the name came from DspMalloc and is released with DspFree
    FXUI_AFFECTS_LATENCY = 0x10    // the processor re-reads the latency after a change
};

enum FxUIPickupState
{
    FXUI_PICKUP_UNDECIDED = 0,
    FXUI_PICKUP_BELOW = 1,         // the control was below the value
    FXUI_PICKUP_ABOVE = 2,         // the control was above the value
    FXUI_PICKUP_FOLLOWING = 3
};

class FxUIParam;

// Called on the writer's thread when the record's value changes.
typedef void (*FxUIParamCallback) (FxUIParam* param, void* user, float value);

class FxUIParam
{
public:
    // An unfilled record: no name, type or target, range 0..1, following.
    FxUIParam() = default;
    // Releases an owned name.
    ~FxUIParam();

    FxUIParam (const FxUIParam&) = delete;
    FxUIParam& operator= (const FxUIParam&) = delete;

    // Fills the record (pick-up state undecided with FXUI_PICKUP, else
    // following; value 0, range 0..1, power 1), then Link (target). An owned
    // name held before is released first.
    void Init (const char* name, const FxUIParamType* type, int flags, FxParam* target,
               FxUIParamCallback callback = nullptr, void* user = nullptr);
    // Points the record at a cell and copies the cell's value, range and
    // default; null leaves the record without a target.
    void Link (FxParam* target);

    // Sets the plain value, clamped to min..max. A changed value runs the
    // callback and is posted to the target cell. A NaN changes nothing. The
    // "Debug" line is written in every case.
    void SetValue (float x);
    // Soft take-over by a control at normalised v: an undecided record waits
    // until the control reaches the value (within 1/256), then follows.
    void SetNormalizedPickup (float v);

    // Plain value to 0..1 (linear or logarithmic, with the taper power).
    float ToNormalized (float x) const;
    // 0..1 to plain value; integer records give whole steps from min.
    float FromNormalized (float v) const;
    float GetNormalized() const { return ToNormalized (value); }

    // The type's parse of text; the caller clamps the result.
    float ParseText (const char* text) const;
    // Texts of FX_UI_TEXT_SIZE bytes: the whole text of the current value or
    // of any value, the value text alone, the units text of the current
    // value or of any value, the name.
    char* GetText (char* buffer) const;
    char* FormatText (float x, char* buffer) const;
    void FormatValueText (float x, char* buffer) const;
    void GetUnitsText (char* buffer) const;
    void FormatUnitsText (float x, char* buffer) const;
    void GetName (char* buffer) const;

    // Runs the callback with the current value.
    void NotifyChange();
    // At "Debug" level: "<name> <text of the value>".
    void LogValue() const;

    // With FXUI_OWNED_NAME and a name: releases it, clears the flag and leaves
    // the empty text.
    void ReleaseName();

    float GetValue() const { return value; }
    float GetMin() const { return min; }
    float GetMax() const { return max; }
    float GetDefault() const { return def; }
    int GetFlags() const { return flags; }
    int GetPickupState() const { return pickupState; }
    float GetPower() const { return power; }
    const char* GetNameText() const { return name != nullptr ? name : ""; }
    const FxUIParamType* GetType() const { return type; }
    FxParam* GetTarget() const { return target; }

    void SetDefault (float d) { def = d; }
    // Taper exponent of the normalised scale; 1 for none.
    void SetPower (float p) { power = p; }

private:
    const FxUIParamType* typeOrFallback() const;

    const char* name = nullptr;
    const FxUIParamType* type = nullptr;
    FxParam* target = nullptr;
    int flags = 0;
    int pickupState = FXUI_PICKUP_FOLLOWING;
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    FxUIParamCallback callback = nullptr;
    void* user = nullptr;
    float power = 1.0f;
};
