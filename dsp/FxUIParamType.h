// Value types of the engine parameters: a constant descriptor, shared by many
// records, that turns a plain value into its text and typed text back into a
// value, plus the common types. Called from the host's main thread, the
// message thread and (for log lines) the audio thread; no allocation, and
// numbers always use '.' as decimal point whatever the process locale.
#pragma once

#include <cstddef>

// Size of every engine text buffer: 127 characters and a terminator.
constexpr size_t FX_UI_TEXT_SIZE = 128;

struct FxUIParamType;

// Writes a text for value into buffer (size bytes, terminated).
typedef void (*FxUIParamTextFn) (const FxUIParamType* type, float value, char* buffer, size_t size);
// Reads a plain value from text.
typedef float (*FxUIParamParseFn) (const FxUIParamType* type, const char* text);

struct FxUIParamType
{
    constexpr FxUIParamType() = default;
    // Fields as Init sets them; lets the types be constant tables.
    constexpr FxUIParamType (const char* unitsText, const char* printfFormat, FxUIParamTextFn valueFunction,
                             FxUIParamTextFn fullTextFunction, FxUIParamParseFn parseFunction)
        : valueFn (valueFunction), fullTextFn (fullTextFunction), parseFn (parseFunction),
          units (unitsText != nullptr ? unitsText : ""), format (printfFormat != nullptr ? printfFormat : "")
    {
    }

    // Null texts stand for the empty text; there is no units function.
    void Init (const char* unitsText, const char* printfFormat, FxUIParamTextFn valueFunction,
               FxUIParamTextFn fullTextFunction, FxUIParamParseFn parseFunction);

    // The whole text of value: the full-text function's, else the value text,
    // a blank and the units text (no blank when the units are empty).
    char* Format (float value, char* buffer, size_t size = FX_UI_TEXT_SIZE) const;
    // The value text: the value function's, else format applied to the value
    // as a double.
    void FormatValue (float value, char* buffer, size_t size = FX_UI_TEXT_SIZE) const;
    // The units function's text, else the units text.
    void FormatUnits (float value, char* buffer, size_t size = FX_UI_TEXT_SIZE) const;
    // The parse function's value; without one, the first number in the text
    // (0 when there is none). The caller clamps it.
    float Parse (const char* text) const;

    FxUIParamTextFn unitsFn = nullptr;
    FxUIParamTextFn valueFn = nullptr;
    FxUIParamTextFn fullTextFn = nullptr;
    FxUIParamParseFn parseFn = nullptr;
    const void* reserved = nullptr;
    const char* units = "";     // used when there is no units function
    const char* format = "";    // printf format for one double
};

// Copies at most size - 1 characters of text and terminates (nothing for a
// zero size). The copy used by every text function of the value types.
void FxUICopyText (char* buffer, size_t size, const char* text);

// Value and parse functions of the common types.
void FormatOnOff (const FxUIParamType* type, float value, char* buffer, size_t size);    // "On" at >= 0.5
void FormatHzFine (const FxUIParamType* type, float value, char* buffer, size_t size);   // 4 to 0 decimals
void FormatHz (const FxUIParamType* type, float value, char* buffer, size_t size);       // 2 to 0 decimals
void FormatFreq (const FxUIParamType* type, float value, char* buffer, size_t size);     // "250 Hz", "2.50 kHz"
void FormatMsec (const FxUIParamType* type, float value, char* buffer, size_t size);     // "0.50 ms", "50 ms"
float ParseOn (const FxUIParamType* type, const char* text);      // 1 for "on" in any case, else 0
float ParseNegDb (const FxUIParamType* type, const char* text);   // attenuation: "6" gives -6
float ParseRatio (const FxUIParamType* type, const char* text);   // "1:4" and "4" give 4
float ParseFreq (const FxUIParamType* type, const char* text);    // Hz; "k" or a value below 20 means kHz
float ParseMsec (const FxUIParamType* type, const char* text);    // ms; "s" means seconds

// The common value types.
extern const FxUIParamType OnOffType;       // "On" / "Off"
extern const FxUIParamType DbType;          // "-3.5 dB"
extern const FxUIParamType DbNegType;       // as DbType; typed values are attenuations
extern const FxUIParamType HzFineType;      // "50.000 Hz"
extern const FxUIParamType HzType;          // "120 Hz"
extern const FxUIParamType FreqType;        // "2.50 kHz"
extern const FxUIParamType MsecType;        // "5.0 ms"
extern const FxUIParamType MsecPlainType;   // "5 ms"
extern const FxUIParamType OctaveType;      // "0.100 oct"
extern const FxUIParamType CountType;       // "5"
extern const FxUIParamType FactorType;      // "1.500 x"
extern const FxUIParamType RatioType;       // "1:4.0"
