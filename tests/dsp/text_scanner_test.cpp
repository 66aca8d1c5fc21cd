/*
 * Feeds short texts to a scanner and checks the result, the stored token and where the cursor
 * stops. Each scan advances the caller's cursor through a pointer to it and leaves the matched
 * text in the scanner's own buffer, where the next scan replaces it. That buffer keeps at most 127
 * characters, although longer matches are still consumed in full. The tests go from whole numbers
 * and words down to the primitive skips, the raw buffer calls and null cursors.
 */
#include "dsp/TextScanner.h"

#include "comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
struct NumberCase
{
    const char* text;
    int found;
    const char* token;   // expected token when found
    // Also checked for failed scans, since a failure may already have consumed text.
    const char* rest;    // text left at the cursor
};

class ScanNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P (ScanNumberCases, TokenResultAndCursor)
{
    const NumberCase& c = GetParam();
    TextScanner scanner;
    const char* cursor = c.text;
    const char* token = nullptr;
    EXPECT_EQ (c.found, scanner.ScanNumber (&cursor, &token)) << "text '" << c.text << "'";
    EXPECT_STREQ (c.rest, cursor) << "text '" << c.text << "'";
    if (c.found)
    {
        ASSERT_NE (nullptr, token);
        EXPECT_STREQ (c.token, token);
        // The token is a pointer into the scanner's buffer and not a copy, so it must be used
        // before that scanner scans again.
        EXPECT_EQ (token, scanner.GetToken());
    }
    else
    {
        EXPECT_EQ (nullptr, token);
    }
}

// The scan is looser than a strict number grammar: repeated minus signs and dots are taken whole,
// but a leading plus is refused. At least one digit is needed, and one more after an exponent
// mark. Failure does not rewind the cursor: "1ex" stops at "x" with "1e" consumed, and " x1" loses
// its blank.
INSTANTIATE_TEST_SUITE_P (Grammar, ScanNumberCases, ::testing::Values (
    NumberCase { "  -12.5e+3x", 1, "-12.5e+3", "x" },
    NumberCase { ".5", 1, ".5", "" },
    NumberCase { "5.", 1, "5.", "" },
    NumberCase { "-.", 0, nullptr, "" },
    NumberCase { "-", 0, nullptr, "" },
    NumberCase { "+5", 0, nullptr, "+5" },
    NumberCase { "1e", 0, nullptr, "" },
    NumberCase { "1e+", 0, nullptr, "" },
    NumberCase { "1ex", 0, nullptr, "x" },
    NumberCase { "1e5 ", 1, "1e5", " " },
    NumberCase { "1E-2;", 1, "1E-2", ";" },
    NumberCase { "1..5", 1, "1..5", "" },
    NumberCase { "--2", 1, "--2", "" },
    NumberCase { "\t\r\n 42 7", 1, "42", " 7" },
    NumberCase { "12abc", 1, "12", "abc" },
    NumberCase { "3,5", 1, "3", ",5" },
    NumberCase { "", 0, nullptr, "" },
    NumberCase { "   ", 0, nullptr, "" },
    NumberCase { "abc", 0, nullptr, "abc" },
    NumberCase { " x1", 0, nullptr, "x1" }));

TEST (TextScanner, ScanNumberWithoutTokenOutput)
{
    TextScanner scanner;
    const char* cursor = "  7.25 rest";
    EXPECT_EQ (1, scanner.ScanNumber (&cursor, nullptr));
    EXPECT_STREQ ("7.25", scanner.GetToken());
    EXPECT_STREQ (" rest", cursor);
}

TEST (TextScanner, LongNumberIsConsumedWholeAndCutTo127)
{
    const std::string number (200, '7');
    const std::string text = number + " next";
    TextScanner scanner;
    const char* cursor = text.c_str();
    const char* token = nullptr;
    ASSERT_EQ (1, scanner.ScanNumber (&cursor, &token));
    // Only the stored copy is cut. The cursor still passes all 200 digits, so the leftover 73 are
    // not taken for a second number.
    EXPECT_EQ (std::string (127, '7'), std::string (token));
    EXPECT_STREQ (" next", cursor);
}

TEST (TextScanner, NumbersOneAfterAnother)
{
    TextScanner scanner;
    const char* cursor = "0.5 -1 2e2\n 3 ; 4";
    float values[4] = {};
    int n = 0;
    float v = 0.0f;
    // The count is tested first, so the loop ends after the fourth value without another scan,
    // leaving the cursor right behind the 3. The newline before that 3 is skipped like a blank.
    while (n < 4 && scanner.ScanFloat (&cursor, &v) == 1)
        values[n++] = v;
    ASSERT_EQ (4, n);
    EXPECT_FLOAT_EQ (0.5f, values[0]);
    EXPECT_FLOAT_EQ (-1.0f, values[1]);
    EXPECT_FLOAT_EQ (200.0f, values[2]);
    EXPECT_FLOAT_EQ (3.0f, values[3]);
    EXPECT_STREQ (" ; 4", cursor);
}

struct FloatCase
{
    const char* text;
    float value;
};

class ScanFloatCases : public ::testing::TestWithParam<FloatCase> {};

// Accepted tokens convert as the C library converts their longest valid start.
TEST_P (ScanFloatCases, ConvertsToken)
{
    TextScanner scanner;
    const char* cursor = GetParam().text;
    float v = -999.0f;
    ASSERT_EQ (1, scanner.ScanFloat (&cursor, &v));
    EXPECT_FLOAT_EQ (GetParam().value, v);
}

// "1..5" gives 1 because conversion stops at the second dot, and "--2" gives 0 because no valid
// number starts there. "1e39" is above the largest float, about 3.4e38, and becomes infinity.
INSTANTIATE_TEST_SUITE_P (Values, ScanFloatCases, ::testing::Values (
    FloatCase { "-12.5e+3", -12500.0f },
    FloatCase { ".5", 0.5f },
    FloatCase { "1..5", 1.0f },
    FloatCase { "--2", 0.0f },
    FloatCase { "1e-3", 0.001f },
    FloatCase { "-0", 0.0f },
    FloatCase { "1e39", INFINITY }));

TEST (TextScanner, ScanFloatLeavesOutputWhenNoNumber)
{
    TextScanner scanner;
    const char* cursor = "+5";
    float v = 42.0f;
    EXPECT_EQ (0, scanner.ScanFloat (&cursor, &v));
    EXPECT_EQ (42.0f, v);
}

// Where the decimal mark is a comma, the C library's strtof would stop at the dot and return 1, so
// the exact 1.5 shows that the conversion does not follow the locale.
TEST (TextScanner, ScanFloatIgnoresCommaDecimalLocale)
{
    CommaLocale comma;
    SKIP_WITHOUT_COMMA_LOCALE (comma);
    TextScanner scanner;
    const char* cursor = "1.5";
    float v = 0.0f;
    ASSERT_EQ (1, scanner.ScanFloat (&cursor, &v));
    EXPECT_EQ (1.5f, v);
}

// Leading blanks are skipped but line ends are not, so a caller has to step over the line end
// itself; repeated calls there keep returning an empty word.
TEST (TextScanner, ScanWordStopsBeforeBlank)
{
    TextScanner scanner;
    const char* cursor = "  preset Name\n";
    EXPECT_STREQ ("preset", scanner.ScanWord (&cursor));
    EXPECT_STREQ (" Name\n", cursor);
    EXPECT_STREQ ("Name", scanner.ScanWord (&cursor));
    EXPECT_STREQ ("\n", cursor);
    // At a line end the word is empty and the line end stays.
    EXPECT_STREQ ("", scanner.ScanWord (&cursor));
    EXPECT_STREQ ("\n", cursor);
}

TEST (TextScanner, ScanWordTerminators)
{
    // Space, tab, carriage return and newline end a word, while punctuation such as "=" stays in
    // it. A text of blanks only is consumed and gives an empty word.
    const struct { const char* text; const char* word; const char* rest; } cases[] = {
        { "\tkey=value\tx", "key=value", "\tx" },
        { "abc\r\n", "abc", "\r\n" },
        { "abc", "abc", "" },
        { "", "", "" },
        { "\nabc", "", "\nabc" },
        { "   ", "", "" },
    };
    for (const auto& c : cases)
    {
        TextScanner scanner;
        const char* cursor = c.text;
        EXPECT_STREQ (c.word, scanner.ScanWord (&cursor)) << "text '" << c.text << "'";
        EXPECT_STREQ (c.rest, cursor) << "text '" << c.text << "'";
    }
}

TEST (TextScanner, LongWordIsCutButConsumed)
{
    const std::string text = std::string (300, 'w') + " tail";
    TextScanner scanner;
    const char* cursor = text.c_str();
    EXPECT_EQ (std::string (127, 'w'), std::string (scanner.ScanWord (&cursor)));
    EXPECT_STREQ (" tail", cursor);
}

TEST (TextScanner, PrimitivesConsumeAndStore)
{
    TextScanner scanner;
    const char* cursor = " \t \nname = \"x\",rest";

    // Takes space, tab, space and stops at the newline, which only SkipWhite accepts.
    EXPECT_EQ (3u, scanner.SkipBlanks (&cursor));
    EXPECT_STREQ (" \t ", scanner.GetToken());
    EXPECT_EQ (1u, scanner.SkipWhite (&cursor));
    EXPECT_STREQ ("\n", scanner.GetToken());

    // Until stops in front of the first listed character and keeps everything before it, so the
    // blank after "name" counts as the fifth character.
    EXPECT_EQ (5u, scanner.Until (&cursor, "="));
    EXPECT_STREQ ("name ", scanner.GetToken());
    // A miss returns 0 and empties the token but leaves the cursor in place, so the next call can
    // try another set.
    EXPECT_EQ (0u, scanner.OneOf (&cursor, "\""));
    EXPECT_STREQ ("", scanner.GetToken());
    EXPECT_EQ (1u, scanner.OneOf (&cursor, "="));
    EXPECT_STREQ ("=", scanner.GetToken());
    EXPECT_EQ (1u, scanner.SkipWhite (&cursor));
    EXPECT_EQ (1u, scanner.OneOf (&cursor, "\""));
    EXPECT_EQ (1u, scanner.Until (&cursor, "\""));
    EXPECT_STREQ ("x", scanner.GetToken());
    EXPECT_EQ (2u, scanner.Span (&cursor, "\","));
    EXPECT_STREQ ("\",", scanner.GetToken());
    // Neither listed character occurs, so the end of the text stops the scan.
    EXPECT_EQ (4u, scanner.Until (&cursor, ",\n"));
    EXPECT_STREQ ("rest", scanner.GetToken());
    EXPECT_STREQ ("", cursor);

    // At the end nothing more is consumed, and OneOf never takes the terminator.
    EXPECT_EQ (0u, scanner.Until (&cursor, "x"));
    EXPECT_EQ (0u, scanner.OneOf (&cursor, "abc"));
    EXPECT_EQ (0u, scanner.Span (&cursor, "abc"));
    EXPECT_STREQ ("", cursor);
}

TEST (TextScanner, SpanOfKRun)
{
    TextScanner scanner;
    const char* cursor = "kKkHz";
    EXPECT_EQ (3u, scanner.Span (&cursor, "kK"));
    EXPECT_STREQ ("kKk", scanner.GetToken());
    EXPECT_STREQ ("Hz", cursor);
}

TEST (TextScanner, LongSpanIsCutButConsumed)
{
    const std::string text (500, ' ');
    TextScanner scanner;
    const char* cursor = text.c_str();
    // The return value counts the characters consumed, not those stored, so it can exceed the
    // token's length.
    EXPECT_EQ (500u, scanner.SkipBlanks (&cursor));
    EXPECT_EQ (127u, std::string (scanner.GetToken()).size());
    EXPECT_STREQ ("", cursor);
}

TEST (TextScanner, BufferOperationsAreBounded)
{
    TextScanner scanner;
    // Appends past the 127th character are dropped, which leaves room for the terminator.
    for (int i = 0; i < 200; ++i)
        scanner.Append ('a');
    scanner.Terminate();
    EXPECT_EQ (std::string (127, 'a'), std::string (scanner.GetToken()));

    scanner.Rewind();
    // The length limits the copy to "hello", and the next Append continues behind it. Terminate
    // closes the text before it is read.
    scanner.Append ("hello world", 5);
    scanner.Append ('!');
    scanner.Terminate();
    EXPECT_STREQ ("hello!", scanner.GetToken());

    // A short text stops the copy at its terminator.
    scanner.Rewind();
    scanner.Append ("ab", 10);
    scanner.Terminate();
    EXPECT_STREQ ("ab", scanner.GetToken());
}

// Covers both kinds of null: a cursor that points to no text, and, in the Until call, no cursor at
// all. Outputs keep their earlier value.
TEST (TextScanner, NullCursorFindsNothing)
{
    TextScanner scanner;
    const char* cursor = nullptr;
    float v = 3.0f;
    EXPECT_EQ (0, scanner.ScanNumber (&cursor, nullptr));
    EXPECT_EQ (0, scanner.ScanFloat (&cursor, &v));
    EXPECT_STREQ ("", scanner.ScanWord (&cursor));
    EXPECT_EQ (0u, scanner.SkipWhite (&cursor));
    EXPECT_EQ (0u, scanner.Until (nullptr, ","));
    EXPECT_EQ (3.0f, v);
}

TEST (TextScanner, IsWhite)
{
    for (char c : { ' ', '\t', '\n', '\r' })
        EXPECT_TRUE (TextScanner::IsWhite (c)) << (int) c;
    // Vertical tab and form feed are not white here, unlike in the C library's isspace. The
    // terminator is not white either, so skipping white space stops at the end of a text.
    for (char c : { 'a', '\0', '\v', '\f', ',' })
        EXPECT_FALSE (TextScanner::IsWhite (c)) << (int) c;
}
}
