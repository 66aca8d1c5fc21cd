/*
 * Turns menu cell values into settings and display text. A formatter converts the cell's float
 * with MenuIndex, looks up the label and copies it into the caller's buffer. The lookups in
 * seconds, dB and ms take the index itself and share the same row order, so a label and its
 * setting must be changed together.
 */
#include "restoration/RestMenuTypes.h"

namespace
{
constexpr float kGateLookMs[kGateLookChoices] = { 0.0f, 1.0f, 2.0f, 5.0f };
constexpr float kIndexLimit = 1000000.0f;

// An index outside the table lands on its nearest end: with 3 rows, -1 gives 0 and 7 gives 2.
int clampIndex (int index, int rows)
{
    return index < 0 ? 0 : (index >= rows ? rows - 1 : index);
}
} // namespace

// The row number is the menu index: 2 selects 0.2 seconds, and the last row, Manual, carries 0
// seconds.
const LearnTimeRow LearnTimeTable[kLearnTimeRows] = {
    { 0.05f, "50 msec" }, { 0.1f, "100 msec" }, { 0.2f, "200 msec" }, { 0.5f, "500 msec" },
    { 1.0f, "1 sec" },    { 2.0f, "2 sec" },    { 5.0f, "5 sec" },    { 0.0f, "Manual" },
};

const GateKneeRow GateKneeTable[kGateKneeRows] = {
    { 12.0f, "Soft" },
    { 6.0f, "Medium" },
    { 0.0f, "Hard" },
};

// The negated comparison also catches NaN, which compares false with everything and returns -1;
// large values of either sign stop at the limit.
int MenuIndex (float value)
{
    // The float-to-int conversion is undefined outside the int range.
    if (! (value > -kIndexLimit))
        return value != value ? -1 : -(int) kIndexLimit;
    if (value > kIndexLimit)
        return (int) kIndexLimit;
    // The cast drops the fraction, so 2.9 gives 2 and -0.5 gives 0.
    return (int) value;
}

float LearnTimeSeconds (int index)
{
    return LearnTimeTable[clampIndex (index, kLearnTimeRows)].seconds;
}

const char* LearnTimeLabel (int index)
{
    return LearnTimeTable[clampIndex (index, kLearnTimeRows)].label;
}

float GateKneeDb (int index)
{
    return GateKneeTable[clampIndex (index, kGateKneeRows)].kneeDb;
}

const char* GateKneeLabel (int index)
{
    return GateKneeTable[clampIndex (index, kGateKneeRows)].label;
}

float GateLookMs (int index)
{
    return kGateLookMs[clampIndex (index, kGateLookChoices)];
}

// The cases follow the order of kGateLookMs, where index 3 is 5 ms; index 0 takes the default.
const char* GateLookLabel (int index)
{
    switch (index)
    {
        case 1:
            return "1 ms";
        case 2:
            return "2 ms";
        case 3:
            return "5 ms";
        default:
            return "Off";
    }
}

// Index 2 has no case of its own and reaches Hard through the default.
const char* NoiseKneeLabel (int index)
{
    switch (index)
    {
        case 0:
            return "Soft";
        case 1:
            return "Medium";
        default:
            return "Hard";
    }
}

void FormatLearnTime (const FxUIParamType*, float value, char* buffer, size_t size)
{
    FxUICopyText (buffer, size, LearnTimeLabel (MenuIndex (value)));
}

void FormatGateLook (const FxUIParamType*, float value, char* buffer, size_t size)
{
    FxUICopyText (buffer, size, GateLookLabel (MenuIndex (value)));
}

void FormatNoiseKnee (const FxUIParamType*, float value, char* buffer, size_t size)
{
    FxUICopyText (buffer, size, NoiseKneeLabel (MenuIndex (value)));
}

void FormatGateKnee (const FxUIParamType*, float value, char* buffer, size_t size)
{
    FxUICopyText (buffer, size, GateKneeLabel (MenuIndex (value)));
}

// Each type supplies only a formatter and leaves its other arguments null.
const FxUIParamType LearnTimeType (nullptr, nullptr, FormatLearnTime, nullptr, nullptr);
const FxUIParamType GateLookType (nullptr, nullptr, FormatGateLook, nullptr, nullptr);
const FxUIParamType NoiseKneeType (nullptr, nullptr, FormatNoiseKnee, nullptr, nullptr);
const FxUIParamType GateKneeType (nullptr, nullptr, FormatGateKnee, nullptr, nullptr);
