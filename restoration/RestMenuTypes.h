// The menu settings of the restoration stages: the learn-time and gate-knee
// tables, the look-ahead and noise-knee choices, lookups by index and the four
// menu value types of the engine records. Read by the chain's cell callbacks
// on the audio thread and by the value types on any thread; constant data
// only.
#pragma once

#include "dsp/FxUIParamType.h"

#include <cstddef>

// One row of LearnTimeTable: the learning time of a timed run, 0 for manual.
struct LearnTimeRow
{
    float seconds;
    const char* label;
};

// One row of GateKneeTable.
struct GateKneeRow
{
    float kneeDb;
    const char* label;
};

constexpr int kLearnTimeRows = 8;
constexpr int kGateKneeRows = 3;
constexpr int kGateLookChoices = 4;

extern const LearnTimeRow LearnTimeTable[kLearnTimeRows];
extern const GateKneeRow GateKneeTable[kGateKneeRows];

// The integer part of a menu value (truncated towards zero); NaN counts as
// -1, values beyond the int range as +-1000000.
int MenuIndex (float value);

// Row index clamped to the table (a negative index gives row 0), then its
// seconds or label.
float LearnTimeSeconds (int index);
const char* LearnTimeLabel (int index);
// Row index clamped to 0 .. 2, then the knee in dB or its label.
float GateKneeDb (int index);
const char* GateKneeLabel (int index);
// Look-ahead in ms for index 0 .. 3 (clamped): 0, 1, 2, 5.
float GateLookMs (int index);
// "1 ms", "2 ms", "5 ms" for 1, 2, 3; "Off" for any other index.
const char* GateLookLabel (int index);
// "Soft" for 0, "Medium" for 1, "Hard" for any other index.
const char* NoiseKneeLabel (int index);

// Value functions of the menu types: the label of the truncated value.
void FormatLearnTime (const FxUIParamType* type, float value, char* buffer, size_t size);
void FormatGateLook (const FxUIParamType* type, float value, char* buffer, size_t size);
void FormatNoiseKnee (const FxUIParamType* type, float value, char* buffer, size_t size);
void FormatGateKnee (const FxUIParamType* type, float value, char* buffer, size_t size);

// Menu types: a value function only (no units, format or parse function).
extern const FxUIParamType LearnTimeType;
extern const FxUIParamType GateLookType;
extern const FxUIParamType NoiseKneeType;
extern const FxUIParamType GateKneeType;
