/*
 * Checks how FxUIParamType turns parameter values into display text and typed text back into
 * values. Two tables of cases drive parameterised tests, one through Format and one through Parse,
 * and the single tests after them take the parts separately: value and units texts, replacement
 * functions, cutting to the buffer size and the decimal separator. Expected texts are exact, so a
 * changed digit count or unit in one of the listed types shows up as a failing row.
 */
#include "dsp/FxUIParamType.h"

#include "comma_locale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Formats into a full-size buffer and hands the text back as a string, so callers compare
// characters instead of addresses.
std::string formatted (const FxUIParamType& type, float value)
{
    char buffer[FX_UI_TEXT_SIZE];
    // The filler keeps stray zero bytes on the stack from passing as the terminator that Format
    // has to write itself.
    memset (buffer, '#', sizeof (buffer));
    // Compares two addresses, not two texts: Format has to return the buffer it was given.
    EXPECT_EQ (buffer, type.Format (value, buffer));
    return buffer;
}

struct FormatCase
{
    const char* typeName;
    const FxUIParamType* type;
    float value;
    const char* text;
};

// GoogleTest prints a parameter through this operator, so a failing row names its type and value
// instead of dumping raw bytes.
std::ostream& operator<< (std::ostream& os, const FormatCase& c)
{
    return os << c.typeName << " " << c.value << " -> '" << c.text << "'";
}

class FormatCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P (FormatCases, WholeText)
{
    EXPECT_EQ (GetParam().text, formatted (*GetParam().type, GetParam().value));
}

// Fills the first two members of a case from one token, so the printed name and the tested object
// cannot drift apart.
#define TYPE(t) #t, &t

INSTANTIATE_TEST_SUITE_P (CommonTypes, FormatCases, ::testing::Values (
    FormatCase { TYPE (OnOffType), 1.0f, "On" },
    FormatCase { TYPE (OnOffType), 0.5f, "On" },
    FormatCase { TYPE (OnOffType), 0.49f, "Off" },
    FormatCase { TYPE (OnOffType), 0.0f, "Off" },
    FormatCase { TYPE (DbType), -3.5f, "-3.5 dB" },
    FormatCase { TYPE (DbType), 0.0f, "0.0 dB" },
    FormatCase { TYPE (DbType), 12.0f, "12.0 dB" },
    FormatCase { TYPE (DbNegType), -6.0f, "-6.0 dB" },
    FormatCase { TYPE (HzFineType), 5.0f, "5.0000 Hz" },
    FormatCase { TYPE (HzFineType), 50.0f, "50.000 Hz" },
    // The thresholds are compared in double precision: 9.99995f lies just
    // above 9.99995, 99.9995f just below 99.9995.
    FormatCase { TYPE (HzFineType), 9.99995f, "10.000 Hz" },
    FormatCase { TYPE (HzFineType), 99.9995f, "99.999 Hz" },
    FormatCase { TYPE (HzFineType), 150.0f, "150.00 Hz" },
    FormatCase { TYPE (HzFineType), 999.995f, "999.99 Hz" },
    FormatCase { TYPE (HzFineType), 1500.0f, "1500.0 Hz" },
    FormatCase { TYPE (HzFineType), 15000.0f, "15000 Hz" },
    FormatCase { TYPE (HzType), 5.0f, "5.00 Hz" },
    FormatCase { TYPE (HzType), 9.995f, "9.99 Hz" },
    FormatCase { TYPE (HzType), 9.996f, "10.0 Hz" },
    FormatCase { TYPE (HzType), 50.0f, "50.0 Hz" },
    FormatCase { TYPE (HzType), 99.95f, "99.9 Hz" },
    FormatCase { TYPE (HzType), 120.0f, "120 Hz" },
    FormatCase { TYPE (FreqType), 250.0f, "250 Hz" },
    FormatCase { TYPE (FreqType), 999.9f, "1000 Hz" },
    FormatCase { TYPE (FreqType), 1000.0f, "1.00 kHz" },
    FormatCase { TYPE (FreqType), 2500.0f, "2.50 kHz" },
    FormatCase { TYPE (FreqType), 12500.0f, "12.5 kHz" },
    FormatCase { TYPE (FreqType), 20000.0f, "20.0 kHz" },
    FormatCase { TYPE (MsecType), 0.5f, "0.50 ms" },
    FormatCase { TYPE (MsecType), 1.0f, "1.0 ms" },
    FormatCase { TYPE (MsecType), 5.0f, "5.0 ms" },
    FormatCase { TYPE (MsecType), 10.0f, "10 ms" },
    FormatCase { TYPE (MsecType), 50.0f, "50 ms" },
    FormatCase { TYPE (MsecPlainType), 5.0f, "5 ms" },
    FormatCase { TYPE (MsecPlainType), 12.4f, "12 ms" },
    FormatCase { TYPE (OctaveType), 0.1f, "0.100 oct" },
    FormatCase { TYPE (CountType), 5.0f, "5" },
    FormatCase { TYPE (FactorType), 1.5f, "1.500 x" },
    FormatCase { TYPE (RatioType), 4.0f, "1:4.0" }));

struct ParseCase
{
    const char* typeName;
    const FxUIParamType* type;
    const char* text;
    float value;
};

std::ostream& operator<< (std::ostream& os, const ParseCase& c)
{
    return os << c.typeName << " '" << c.text << "' -> " << c.value;
}

class ParseCases : public ::testing::TestWithParam<ParseCase> {};

// The comparison allows a few units in the last place, since results such as 2.5 kHz go through a
// multiplication in float.
TEST_P (ParseCases, PlainValue)
{
    EXPECT_FLOAT_EQ (GetParam().value, GetParam().type->Parse (GetParam().text));
}

// OnOffType accepts just the word "on" in either case, with no blanks around it. DbNegType makes
// the result negative, so 6 and -6 both give -6, but it gives 0 for leading words or a plus sign.
// RatioType reads the number after the first colon, hence 2:3:5 gives 3. FreqType takes a bare
// number below 20 as kHz: 19.9 becomes 19900 while 20 stays 20; a k multiplies whatever the size,
// and Hz leaves 8000 alone. For MsecType an s after the number means seconds, so 0.5 s is 500, but
// 15 ms stays 15.
INSTANTIATE_TEST_SUITE_P (CommonTypes, ParseCases, ::testing::Values (
    ParseCase { TYPE (OnOffType), "on", 1.0f },
    ParseCase { TYPE (OnOffType), "On", 1.0f },
    ParseCase { TYPE (OnOffType), "ON", 1.0f },
    ParseCase { TYPE (OnOffType), "oN", 1.0f },
    ParseCase { TYPE (OnOffType), "yes", 0.0f },
    ParseCase { TYPE (OnOffType), "1", 0.0f },
    ParseCase { TYPE (OnOffType), " on", 0.0f },
    ParseCase { TYPE (OnOffType), "on ", 0.0f },
    ParseCase { TYPE (OnOffType), "o", 0.0f },
    ParseCase { TYPE (OnOffType), "", 0.0f },
    ParseCase { TYPE (DbNegType), "6", -6.0f },
    ParseCase { TYPE (DbNegType), "-6", -6.0f },
    ParseCase { TYPE (DbNegType), " 3.5 dB", -3.5f },
    ParseCase { TYPE (DbNegType), "0", 0.0f },
    ParseCase { TYPE (DbNegType), "gain 6", 0.0f },
    ParseCase { TYPE (DbNegType), "+6", 0.0f },
    ParseCase { TYPE (RatioType), "1:4", 4.0f },
    ParseCase { TYPE (RatioType), "4", 4.0f },
    ParseCase { TYPE (RatioType), "1: 2.5", 2.5f },
    ParseCase { TYPE (RatioType), "2:3:5", 3.0f },
    ParseCase { TYPE (RatioType), "1:", 0.0f },
    ParseCase { TYPE (RatioType), "ratio", 0.0f },
    ParseCase { TYPE (FreqType), "5", 5000.0f },
    ParseCase { TYPE (FreqType), "5k", 5000.0f },
    ParseCase { TYPE (FreqType), "50", 50.0f },
    ParseCase { TYPE (FreqType), "50 K", 50000.0f },
    ParseCase { TYPE (FreqType), "2.5kHz", 2500.0f },
    ParseCase { TYPE (FreqType), "1.2\r\n\tkk", 1200.0f },
    ParseCase { TYPE (FreqType), "19.9", 19900.0f },
    ParseCase { TYPE (FreqType), "20", 20.0f },
    ParseCase { TYPE (FreqType), "8000 Hz", 8000.0f },
    ParseCase { TYPE (FreqType), "Hz 8000", 0.0f },
    ParseCase { TYPE (FreqType), "", 0.0f },
    ParseCase { TYPE (MsecType), "20", 20.0f },
    ParseCase { TYPE (MsecType), "5", 5.0f },
    ParseCase { TYPE (MsecType), "0.5 s", 500.0f },
    ParseCase { TYPE (MsecType), "2sec", 2000.0f },
    ParseCase { TYPE (MsecType), "15 ms", 15.0f },
    ParseCase { TYPE (MsecType), "x", 0.0f },
    ParseCase { TYPE (MsecPlainType), "0.5 S", 500.0f },
    ParseCase { TYPE (DbType), "gain -3.5 dB", -3.5f },
    ParseCase { TYPE (DbType), "+6", 0.0f },
    ParseCase { TYPE (DbType), "none", 0.0f },
    ParseCase { TYPE (DbType), "", 0.0f },
    ParseCase { TYPE (DbType), "12", 12.0f },
    ParseCase { TYPE (DbType), "1.5e1 dB", 15.0f },
    ParseCase { TYPE (DbType), "level .5", 0.5f },
    ParseCase { TYPE (CountType), "7 harmonics", 7.0f },
    ParseCase { TYPE (HzFineType), "about 59.94 Hz", 59.94f },
    ParseCase { TYPE (OctaveType), "x-y", 0.0f }));

#undef TYPE

TEST (FxUIParamType, ParseOfNullTextIsZero)
{
    // The list mixes types with different parsing rules, because a null check in one of them would
    // not protect the others.
    for (const FxUIParamType* type : { &OnOffType, &DbType, &DbNegType, &FreqType, &MsecType, &RatioType })
        EXPECT_EQ (0.0f, type->Parse (nullptr));
}

TEST (FxUIParamType, ValueAndUnitsSeparately)
{
    char value[FX_UI_TEXT_SIZE];
    char units[FX_UI_TEXT_SIZE];
    HzFineType.FormatValue (50.0f, value);
    HzFineType.FormatUnits (50.0f, units);
    EXPECT_STREQ ("50.000", value);
    EXPECT_STREQ ("Hz", units);

    // A full-text type still has a value text from its format.
    FreqType.FormatValue (2500.0f, value);
    // The value text stays in Hz and unscaled, unlike the whole text, which would be 2.50 kHz for
    // the same value.
    EXPECT_STREQ ("2500", value);

    // The word is the value text here and the units text is empty; the second call also has to
    // replace the "Hz" left in the buffer.
    OnOffType.FormatValue (1.0f, value);
    OnOffType.FormatUnits (1.0f, units);
    EXPECT_STREQ ("On", value);
    EXPECT_STREQ ("", units);
}

// Has the signature of unitsFn and picks singular or plural from the value. Comparing with == is
// fine because the test passes 1 and 3, which float holds exactly.
void unitsPerValue (const FxUIParamType*, float value, char* buffer, size_t size)
{
    FxUICopyText (buffer, size, value == 1.0f ? "step" : "steps");
}

TEST (FxUIParamType, UnitsFunctionOverridesUnitsText)
{
    FxUIParamType type;
    type.Init ("ignored", "%.0f", nullptr, nullptr, nullptr);
    // Set after Init, which takes no units function and leaves this member null. From here on the
    // function's text replaces "ignored".
    type.unitsFn = unitsPerValue;
    EXPECT_EQ ("1 step", formatted (type, 1.0f));
    EXPECT_EQ ("3 steps", formatted (type, 3.0f));
}

TEST (FxUIParamType, InitWithNullTextsGivesEmptyTexts)
{
    FxUIParamType type;
    type.Init (nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ ("", type.units);
    EXPECT_STREQ ("", type.format);
    EXPECT_EQ (nullptr, type.unitsFn);
    EXPECT_EQ (nullptr, type.reserved);
    // Both parts are empty, so the separating space between value and units has to vanish too.
    EXPECT_EQ ("", formatted (type, 3.0f));
    // Without any function the default parse reads the first number.
    EXPECT_FLOAT_EQ (-2.0f, type.Parse ("v=-2"));
}

// Offers 300 characters and leaves the cutting to FxUICopyText, so the result depends on the size
// that the caller passes on.
void longText (const FxUIParamType*, float, char* buffer, size_t size)
{
    const std::string text (300, 'v');
    FxUICopyText (buffer, size, text.c_str());
}

// The limit is FX_UI_TEXT_SIZE less one byte for the terminator, checked for each source of text
// in turn: units, whole-text function, value function and number format.
TEST (FxUIParamType, TextsAreCutTo127Characters)
{
    const std::string longUnits (200, 'u');
    FxUIParamType units ("", "%.1f", nullptr, nullptr, nullptr);
    // The member keeps only the pointer, so longUnits has to outlive every use of this object.
    units.units = longUnits.c_str();
    const std::string withUnits = formatted (units, 2.0f);
    EXPECT_EQ (127u, withUnits.size());
    // "2.0 " takes 4 characters, which leaves 127 - 4 = 123 for the units.
    EXPECT_EQ ("2.0 " + std::string (123, 'u'), withUnits);

    char buffer[FX_UI_TEXT_SIZE];
    units.FormatUnits (0.0f, buffer);
    EXPECT_EQ (std::string (127, 'u'), std::string (buffer));

    // As fourth argument the function supplies the whole text, so neither the format nor "dB"
    // appears.
    FxUIParamType full ("dB", "%.1f", nullptr, longText, nullptr);
    EXPECT_EQ (std::string (127, 'v'), formatted (full, 0.0f));

    // As third argument it supplies just the value part. That already fills the buffer, so no room
    // is left for the space and "dB".
    FxUIParamType value ("dB", "%.1f", longText, nullptr, nullptr);
    EXPECT_EQ (std::string (127, 'v'), formatted (value, 0.0f));

    // A format that writes more than the buffer holds is cut too.
    FxUIParamType wide ("", "%0200.1f", nullptr, nullptr, nullptr);
    EXPECT_EQ (127u, formatted (wide, 1.0f).size());
}

TEST (FxUIParamType, SmallBufferIsTerminated)
{
    char buffer[8];
    memset (buffer, '#', sizeof (buffer));
    // Size 5 leaves room for 4 characters and the terminator at index 4, so "-3.5 dB" is cut after
    // the number and index 5 must keep its filler.
    DbType.Format (-3.5f, buffer, 5);
    EXPECT_STREQ ("-3.5", buffer);
    EXPECT_EQ ('#', buffer[5]);

    memset (buffer, '#', sizeof (buffer));
    FreqType.Format (2500.0f, buffer, 4);
    EXPECT_STREQ ("2.5", buffer);

    memset (buffer, '#', sizeof (buffer));
    // Calls the formatting function directly, so it has to respect the size itself; "50" and its
    // terminator fill all 3 bytes.
    FormatMsec (&MsecType, 50.0f, buffer, 3);
    EXPECT_STREQ ("50", buffer);

    // A zero size writes nothing.
    memset (buffer, '#', sizeof (buffer));
    // Not even a terminator may be written here, as the buffer has no byte to hold it.
    FormatOnOff (&OnOffType, 1.0f, buffer, 0);
    DbType.Format (1.0f, buffer, 0);
    EXPECT_EQ ('#', buffer[0]);
}

TEST (FxUIParamType, CopyText)
{
    char buffer[4];
    FxUICopyText (buffer, sizeof (buffer), "abcdef");
    EXPECT_STREQ ("abc", buffer);
    // The buffer still holds "abc", so a null source has to clear it rather than leave the old
    // text.
    FxUICopyText (buffer, sizeof (buffer), nullptr);
    EXPECT_STREQ ("", buffer);
}

// Under such a locale the C library prints 1.5 as "1,5" and strtod stops at the point, reading
// "1.5" as 1. Both directions therefore have to work independently of the global locale.
TEST (FxUIParamType, NumbersIgnoreCommaDecimalLocale)
{
    CommaLocale comma;
    SKIP_WITHOUT_COMMA_LOCALE (comma);
    EXPECT_EQ ("1.5 dB", formatted (DbType, 1.5f));
    EXPECT_EQ ("1.5000 Hz", formatted (HzFineType, 1.5f));
    EXPECT_EQ ("1.50 kHz", formatted (FreqType, 1500.0f));
    EXPECT_EQ ("1.5 ms", formatted (MsecType, 1.5f));
    EXPECT_EQ ("1:1.5", formatted (RatioType, 1.5f));
    EXPECT_FLOAT_EQ (1.5f, DbType.Parse ("1.5"));
    EXPECT_FLOAT_EQ (1500.0f, FreqType.Parse ("1.5k"));
    EXPECT_FLOAT_EQ (-1.5f, DbNegType.Parse ("1.5"));
    EXPECT_FLOAT_EQ (1.5f, RatioType.Parse ("1:1.5"));
}
}
