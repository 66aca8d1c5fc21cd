/*
 * Turns parameter values into text and typed text back into numbers, driven by a descriptor of
 * function pointers and fixed texts. Format prefers a full-text function and otherwise joins the
 * results of FormatValue and FormatUnits, which in turn prefer their own function to the
 * descriptor's text. Parse likewise prefers its function and falls back to the first number in the
 * text. The constant descriptors at the end are shared between records and hold no per-call state.
 */
#include "dsp/FxUIParamType.h"

#include "dsp/TextScanner.h"
#include "dsp/platform/VmPlatform.h"

#include <cstring>

namespace
{
const char* const numberStart = "+-0123456789.";

// The number the scanner reads at the cursor, or false when there is none.
bool readNumber (TextScanner& scanner, const char** cursor, float* value)
{
    const char* token = nullptr;
    // The cursor is passed by address so that parseScaledByLetter can read the unit from where the
    // scanner left off.
    if (scanner.ScanNumber (cursor, &token) == 0)
        return false;
    *value = (float) VmParseDoubleC (token);
    return true;
}

// Runs a text function of a type into a buffer that it starts empty and
// always ends terminated, whatever the function wrote. false without one.
bool runTextFunction (FxUIParamTextFn function, const FxUIParamType* type, float value, char* buffer, size_t size)
{
    if (function == nullptr)
        return false;
    // Both terminator writes need a size of at least 1; the callers refuse a null buffer or zero
    // size, or pass a local array.
    buffer[0] = '\0';
    function (type, value, buffer, size);
    buffer[size - 1] = '\0';
    return true;
}

// A number followed, after white space, by an optional run of a unit letter
// (e.g. 'k' for kHz); the letter multiplies by 1000, and so does a value below
// 20 when belowTwentyIsThousands is set (a typed "5" means 5 kHz).
float parseScaledByLetter (const char* text, const char* letters, bool belowTwentyIsThousands)
{
    if (text == nullptr)
        return 0.0f;
    TextScanner scanner;
    const char* cursor = text;
    float value = 0.0f;
    if (! readNumber (scanner, &cursor, &value))
        return 0.0f;
    scanner.SkipWhite (&cursor);
    const bool letterFound = scanner.Span (&cursor, letters) > 0;
    // The factor applies once even when both conditions hold: with the flag set, "5" and "5k" both
    // give 5000, "19" gives 19000 and "20" stays 20. Anything after the letter, such as the "Hz"
    // in "kHz", is ignored.
    if ((belowTwentyIsThousands && value < 20.0f) || letterFound)
        value *= 1000.0f;
    return value;
}
}

void FxUICopyText (char* buffer, size_t size, const char* text)
{
    if (buffer == nullptr || size == 0)
        return;
    size_t n = text != nullptr ? strlen (text) : 0;
    // Keeps one byte for the terminator: size 4 turns "Delay" into "Del". Text and buffer must not
    // overlap, since memcpy does the copying.
    if (n > size - 1)
        n = size - 1;
    if (n > 0)
        memcpy (buffer, text, n);
    buffer[n] = '\0';
}

void FxUIParamType::Init (const char* unitsText, const char* printfFormat, FxUIParamTextFn valueFunction,
                          FxUIParamTextFn fullTextFunction, FxUIParamParseFn parseFunction)
{
    *this = FxUIParamType (unitsText, printfFormat, valueFunction, fullTextFunction, parseFunction);
}

char* FxUIParamType::Format (float value, char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return buffer;

    // Built in a full-size local array, so a full-text function gets 128 bytes whatever the
    // caller's size; a smaller caller buffer only cuts the end off.
    char text[FX_UI_TEXT_SIZE];
    if (runTextFunction (fullTextFn, this, value, text, sizeof (text)))
    {
        FxUICopyText (buffer, size, text);
        return buffer;
    }

    char valueText[FX_UI_TEXT_SIZE];
    char unitsText[FX_UI_TEXT_SIZE];
    FormatValue (value, valueText, sizeof (valueText));
    FormatUnits (value, unitsText, sizeof (unitsText));
    if (unitsText[0] != '\0')
        VmFormatC (text, sizeof (text), "%s %s", valueText, unitsText);
    else
        FxUICopyText (text, sizeof (text), valueText);
    FxUICopyText (buffer, size, text);
    return buffer;
}

void FxUIParamType::FormatValue (float value, char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return;
    if (runTextFunction (valueFn, this, value, buffer, size))
        return;
    char text[FX_UI_TEXT_SIZE];
    text[0] = '\0';
    // The format receives exactly one double, so a descriptor must not hold other conversions. An
    // empty format gives an empty value text.
    if (format != nullptr && format[0] != '\0')
        VmFormatC (text, sizeof (text), format, (double) value);
    FxUICopyText (buffer, size, text);
}

void FxUIParamType::FormatUnits (float value, char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return;
    if (! runTextFunction (unitsFn, this, value, buffer, size))
        FxUICopyText (buffer, size, units);
}

float FxUIParamType::Parse (const char* text) const
{
    if (text == nullptr)
        return 0.0f;
    if (parseFn != nullptr)
        return parseFn (this, text);

    // Skips to the first character that can start a number, for example over "about " in "about
    // 3.5". Only that one place is tried; if there is none, the cursor stands on the terminator.
    const char* cursor = text + strcspn (text, numberStart);
    TextScanner scanner;
    float value = 0.0f;
    return readNumber (scanner, &cursor, &value) ? value : 0.0f;
}

void FormatOnOff (const FxUIParamType*, float value, char* buffer, size_t size)
{
    FxUICopyText (buffer, size, value >= 0.5f ? "On" : "Off");
}

void FormatHzFine (const FxUIParamType*, float value, char* buffer, size_t size)
{
    const double v = value;
    // The limits lie half a last digit below each power of ten, so a value that rounds up takes
    // the shorter format: 9.99996 gives "10.000", not "10.0000". Negative values all get four
    // decimals.
    const char* format = v < 9.99995 ? "%.4f" : v < 99.9995 ? "%.3f" : v < 999.995 ? "%.2f" : v < 9999.95 ? "%.1f" : "%.0f";
    VmFormatC (buffer, size, format, v);
}

void FormatHz (const FxUIParamType*, float value, char* buffer, size_t size)
{
    const double v = value;
    // The limits allow for rounding here too: 9.996 gives "10.0" and 99.96 gives "100".
    const char* format = v < 9.995 ? "%.2f" : v < 99.95 ? "%.1f" : "%.0f";
    VmFormatC (buffer, size, format, v);
}

void FormatFreq (const FxUIParamType*, float value, char* buffer, size_t size)
{
    // The unit changes with the value, 2500 giving "2.50 kHz" and 12000 "12.0 kHz", so FreqType
    // installs this as its full-text function and Format adds no units of its own.
    if (value < 1000.0f)
        VmFormatC (buffer, size, "%.0f Hz", (double) value);
    else if (value < 10000.0f)
        VmFormatC (buffer, size, "%.2f kHz", (double) (value / 1000.0f));
    else
        VmFormatC (buffer, size, "%.1f kHz", (double) (value / 1000.0f));
}

void FormatMsec (const FxUIParamType*, float value, char* buffer, size_t size)
{
    const char* format = value < 1.0f ? "%.2f ms" : value < 10.0f ? "%.1f ms" : "%.0f ms";
    VmFormatC (buffer, size, format, (double) value);
}

float ParseOn (const FxUIParamType*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // The tests run left to right and stop at the first failure, so a short text is not read past
    // its terminator. The match is exact: "on " and "1" both give 0.
    const bool isOn = (text[0] == 'o' || text[0] == 'O') && (text[1] == 'n' || text[1] == 'N') && text[2] == '\0';
    return isOn ? 1.0f : 0.0f;
}

float ParseNegDb (const FxUIParamType*, const char* text)
{
    TextScanner scanner;
    const char* cursor = text;
    float value = 0.0f;
    if (! readNumber (scanner, &cursor, &value))
        return 0.0f;
    // A value typed with its minus sign is kept, so "-6" also gives -6.
    return value > 0.0f ? -value : value;
}

float ParseRatio (const FxUIParamType*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const char* colon = strchr (text, ':');
    // The left side is ignored, not divided by: "2:8" gives 8, not 4.
    const char* cursor = colon != nullptr ? colon + 1 : text;
    TextScanner scanner;
    float value = 0.0f;
    return readNumber (scanner, &cursor, &value) ? value : 0.0f;
}

float ParseFreq (const FxUIParamType*, const char* text)
{
    return parseScaledByLetter (text, "kK", true);
}

float ParseMsec (const FxUIParamType*, const char* text)
{
    // "2 s" gives 2000, while "5 ms" stays 5 because the letter after the blank is an m.
    return parseScaledByLetter (text, "sS", false);
}

// The constexpr constructor with constant arguments lets these objects be initialised before any
// dynamic initialiser runs, so static objects elsewhere can refer to them.
const FxUIParamType OnOffType (nullptr, nullptr, FormatOnOff, nullptr, ParseOn);
const FxUIParamType DbType ("dB", "%.1f", nullptr, nullptr, nullptr);
const FxUIParamType DbNegType ("dB", "%.1f", nullptr, nullptr, ParseNegDb);
const FxUIParamType HzFineType ("Hz", "%.3f", FormatHzFine, nullptr, nullptr);
const FxUIParamType HzType ("Hz", "%.3f", FormatHz, nullptr, nullptr);
// FormatValue and FormatUnits do not use the full-text function: 2500 gives "2500" and "Hz" there,
// but "2.50 kHz" from Format.
const FxUIParamType FreqType ("Hz", "%.0f", nullptr, FormatFreq, ParseFreq);
const FxUIParamType MsecType ("ms", "%.0f", nullptr, FormatMsec, ParseMsec);
const FxUIParamType MsecPlainType ("ms", "%.0f", nullptr, nullptr, ParseMsec);
const FxUIParamType OctaveType ("oct", "%.3f", nullptr, nullptr, nullptr);
const FxUIParamType CountType (nullptr, "%.0f", nullptr, nullptr, nullptr);
const FxUIParamType FactorType ("x", "%.3f", nullptr, nullptr, nullptr);
// The "1:" is part of the format, so 4 shows as "1:4.0", and ParseRatio skips past the colon to
// read 4 back.
const FxUIParamType RatioType (nullptr, "1:%.1f", nullptr, nullptr, ParseRatio);
