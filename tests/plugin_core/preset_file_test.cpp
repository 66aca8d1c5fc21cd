/*
 * Checks the preset text format in both directions through real files: lists are written and
 * compared with exact text, then read back and compared value by value. The fixture supplies
 * numbered files in a temporary folder and ready-made records, while a small result type owns
 * whatever list a read returns. Two parameterised suites feed the reader tables of accepted and
 * rejected texts. The last group covers replacing a whole file, where the new text is committed
 * only when complete and a failure must leave the old content in place. Records built by hand
 * belong to the test, which frees them itself.
 */
#include "plugin/core/PresetFile.h"

#include "plugin/core/PlugDesc.h"

#include "dsp/AllocHooks.h"
#include "dsp/comma_locale.h"
#include "dsp/log_capture.h"
#include "preset_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One header and fifteen values at six to a line, so 6 + 6 + 3. One test skips the first 22
// characters, which are exactly the text up to the closing quote of the name, so a change to the
// start of this line must be matched there.
const char* const kRumbleText =
    "preset name = \"Rumble\", plug = Tarvex 6, version = 603, numparam = 15\n"
    "1 0 0 60 5 0.1\n"
    "0 60 10 0 8000 1\n"
    "80 0 0\n";

// These fifteen values must equal the numbers spelled out in kRumbleText. A change to that factory
// preset therefore needs the text above changed as well.
std::vector<float> rumbleValues()
{
    const float* v = GetPlugDesc().factoryPresets[4].values;
    return std::vector<float> (v, v + 15);
}

// A list read from a file and freed with the test.
struct ReadResult
{
    // Copying is ruled out because the destructor frees the list: two copies would hold the same
    // pointer and free it twice.
    ReadResult() = default;
    ReadResult (const ReadResult&) = delete;
    ReadResult& operator= (const ReadResult&) = delete;
    ~ReadResult() { PresetFreeList (list); }

    // Walks from the head and gives null when the list ends before index. Most callers assert the
    // record count first, because they dereference the result without a check of their own.
    const PresetData* At (int index) const
    {
        const PresetData* r = list;
        for (int i = 0; r != nullptr && i < index; ++i)
            r = r->next;
        return r;
    }

    // Neither of the values the tests expect from the reader (1 for success, 0 for an error), so a
    // read that did not happen cannot pass for either.
    int result = -1;
    // Starts non-empty so that a test expecting "" after a successful read proves the reader
    // cleared the buffer.
    char error[kPresetErrorSize] = "untouched";
    PresetData* list = nullptr;
};

class PresetFileTest : public ::testing::Test
{
protected:
    // Reads text through a file of the temporary folder, the way the preset
    // manager opens its file.
    void Read (const std::string& text, ReadResult& out, PresetReadWarnings* warnings = nullptr)
    {
        // The counter gives each read its own file, so several reads in one test do not overwrite
        // each other. It restarts at 0 with each test, because googletest builds a new fixture
        // object for every one.
        const std::string path = folder.Path ("read" + std::to_string (readCount++) + ".txt");
        WriteTextFile (path, text);
        FILE* file = fopen (path.c_str(), "r");
        // A failed ASSERT leaves only this helper, not the test that called it. The caller then
        // still sees result at -1. ASSERT also needs a function returning void, which is why the
        // outcome goes out through a parameter.
        ASSERT_NE (nullptr, file);
        // The address of the existing list is passed, so a list already held by out is extended,
        // not replaced.
        out.result = PresetReadFile (file, &out.list, out.error, kPresetErrorSize, warnings);
        fclose (file);
    }

    std::string Written (const PresetData* record)
    {
        const std::string path = folder.Path ("written" + std::to_string (writeCount++) + ".txt");
        FILE* file = fopen (path.c_str(), "w");
        EXPECT_NE (nullptr, file);
        // ASSERT cannot be used in a function that returns a string, so the failure is recorded
        // above and the function leaves here by hand, before a null file reaches the writer.
        if (file == nullptr)
            return std::string();
        EXPECT_TRUE (PresetWrite (file, record));
        fclose (file);
        return ReadTextFile (path);
    }

    // The caller owns the record and frees it with PresetFree, or with PresetFreeList once it is
    // linked to others. Only the name varies; plug, version and values match kRumbleText.
    PresetData* NewRumble (const char* name = "Rumble")
    {
        PresetData* record = PresetNew (name, "Tarvex 6", 603, 15);
        PresetSetValues (record, GetPlugDesc().factoryPresets[4].values);
        return record;
    }

    TempFolder folder;
    int readCount = 0;
    int writeCount = 0;
};

// ---------------------------------------------------------------- writer

TEST_F (PresetFileTest, RumbleIsWrittenAsFourExactLinesAndReadsBackIdentical)
{
    PresetData* rumble = NewRumble();
    EXPECT_EQ (kRumbleText, Written (rumble));

    ReadResult back;
    Read (kRumbleText, back);
    ASSERT_EQ (1, back.result) << back.error;
    ASSERT_EQ (1, PresetCount (back.list));
    const PresetData* r = back.At (0);
    EXPECT_STREQ ("Rumble", r->name);
    EXPECT_STREQ ("Tarvex 6", r->plug);
    EXPECT_EQ (603, r->version);
    ASSERT_EQ (15, r->numparam);
    EXPECT_EQ (ValuesOf (rumble), ValuesOf (r));   // exact: 0.1 reads back as the same float
    EXPECT_EQ (nullptr, r->next);
    PresetFree (rumble);
}

// text with every newline turned into CR LF.
std::string withCrLf (const std::string& text)
{
    // Expects bare LF line ends. A text that already had CR LF would come out with CR CR LF.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string ("\r\n") : std::string (1, c);
    return out;
}

// The file is written in text mode, so its lines end as the system's text
// files do: CR LF on Windows, as the files users already have there.
TEST_F (PresetFileTest, WrittenLinesEndAsTheSystemsTextFiles)
{
    PresetData* rumble = NewRumble();
    const std::string path = folder.Path ("Tarvex 6 Presets.txt");
    ASSERT_TRUE (PresetWriteFile (path.c_str(), rumble));
#if defined(_WIN32)
    // Compares raw bytes, because a read in text mode on Windows would turn CR LF back into LF and
    // hide the difference.
    EXPECT_EQ (withCrLf (kRumbleText), ReadFileBytes (path));
#else
    EXPECT_EQ (kRumbleText, ReadFileBytes (path));
#endif
    PresetFree (rumble);
}

// A file from either kind of system reads the same on every system, whether
// it is opened in text or binary mode.
TEST_F (PresetFileTest, LfAndCrLfFilesReadAlikeInTextAndBinaryMode)
{
    // The comment line between header and values also gets a CR in the converted variants, and so
    // do the last value and the numparam at the end of the header. A stray CR taken into any of
    // them would show in the checks below.
    const std::string second = "preset name = \"Two\", plug = Tarvex 6, version = 603, numparam = 2\n; note\n7 8\n";
    const struct { const char* what; std::string text; } files[] = {
        { "LF", kRumbleText + second },
        { "CR LF", withCrLf (kRumbleText + second) },
        { "mixed", kRumbleText + withCrLf (second) },
    };
    for (const auto& f : files)
        for (const char* mode : { "r", "rb" })
        {
            SCOPED_TRACE (std::string (f.what) + " read with mode " + mode);
            const std::string path = folder.Path ("lines" + std::to_string (readCount++) + ".txt");
            WriteTextFile (path, f.text);
            // Opened here and not through Read, which has its mode fixed to "r". On Windows "r"
            // removes the CR before the reader sees it and "rb" keeps it; elsewhere both modes
            // keep it.
            FILE* file = fopen (path.c_str(), mode);
            ASSERT_NE (nullptr, file);
            ReadResult back;
            back.result = PresetReadFile (file, &back.list, back.error);
            fclose (file);
            ASSERT_EQ (1, back.result) << back.error;
            ASSERT_EQ (2, PresetCount (back.list));
            EXPECT_STREQ ("Rumble", back.At (0)->name);
            EXPECT_STREQ ("Tarvex 6", back.At (0)->plug);
            EXPECT_EQ (rumbleValues(), ValuesOf (back.At (0)));
            EXPECT_STREQ ("Two", back.At (1)->name);
            EXPECT_STREQ ("Tarvex 6", back.At (1)->plug);
            EXPECT_EQ (std::vector<float> ({ 7, 8 }), ValuesOf (back.At (1)));
        }
}

TEST_F (PresetFileTest, ValueLinesHoldSixValuesAndNoneForAnEmptyRecord)
{
    // The counts sit on the edges of the six-value line: 6 must fill one line without an empty one
    // after it, 7 must start a second, and 0 must leave the header alone with no blank line.
    struct Case { int numparam; const char* values; };
    const Case cases[] = {
        { 0, "" },
        { 1, "0\n" },
        { 6, "0 1 2 3 4 5\n" },
        { 7, "0 1 2 3 4 5\n6\n" },
        { 12, "0 1 2 3 4 5\n6 7 8 9 10 11\n" },
    };
    for (const Case& c : cases)
    {
        PresetData* record = PresetNew ("n", "p", 1, c.numparam);
        for (int i = 0; i < c.numparam; ++i)
            record->values[i] = (float) i;
        const std::string header = "preset name = \"n\", plug = p, version = 1, numparam = "
                                 + std::to_string (c.numparam) + "\n";
        EXPECT_EQ (header + c.values, Written (record)) << "numparam " << c.numparam;
        PresetFree (record);
    }
}

TEST_F (PresetFileTest, ValuesUseShortestGeneralFormat)
{
    // The numbers show six significant digits: 123456 is written whole, while 1234567 becomes
    // 1.23457e+06 and would read back as 1234570. A value with more digits than that does not
    // survive a round trip exactly.
    const float values[] = { -0.5f, 1e-7f, 123456.0f, 1234567.0f, -8000.0f, 0.25f };
    PresetData* record = PresetNew ("g", "Tarvex 6", 603, 6);
    PresetSetValues (record, values);
    EXPECT_THAT (Written (record), ::testing::EndsWith ("\n-0.5 1e-07 123456 1.23457e+06 -8000 0.25\n"));
    PresetFree (record);
}

TEST_F (PresetFileTest, CommaDecimalLocaleStillWritesAndReadsPoints)
{
    // Under such a locale the C library's number formatting prints 0,1 and its parsing stops at
    // the point in 0.1. Both directions must therefore give the same result whatever the locale
    // is.
    CommaLocale comma;
    SKIP_WITHOUT_COMMA_LOCALE (comma);

    PresetData* rumble = NewRumble();
    EXPECT_EQ (kRumbleText, Written (rumble));

    ReadResult back;
    Read ("preset name = \"x\", numparam = 3\n0.1 2.5 -1e-3\n", back);
    ASSERT_EQ (1, back.result) << back.error;
    EXPECT_THAT (ValuesOf (back.At (0)), ::testing::ElementsAre (0.1f, 2.5f, -1e-3f));
    PresetFree (rumble);
}

TEST_F (PresetFileTest, NamesWithQuotesOrLineBreaksCannotBreakTheFile)
{
    // A name typed with a quote would otherwise end the quoted text early and
    // make every later record unreadable.
    PresetData* first = NewRumble ("12\" vinyl\r\nside A");
    PresetData* second = NewRumble ("next");
    // From here first leads to both records, so the single PresetFreeList at the end releases them
    // together.
    first->next = second;
    const std::string path = folder.Path ("quotes.txt");
    ASSERT_TRUE (PresetWriteFile (path.c_str(), first));

    ReadResult back;
    Read (ReadTextFile (path), back);
    ASSERT_EQ (1, back.result) << back.error;
    ASSERT_EQ (2, PresetCount (back.list));
    // The double quote turns into an apostrophe, and CR and LF turn into one blank each, hence the
    // two blanks before "side". Names are altered on writing, unlike plug texts, which must come
    // back unchanged.
    EXPECT_STREQ ("12' vinyl  side A", back.At (0)->name);
    EXPECT_STREQ ("next", back.At (1)->name);
    EXPECT_EQ (rumbleValues(), ValuesOf (back.At (1)));
    PresetFreeList (first);
}

TEST_F (PresetFileTest, EveryPlugTextReadsBackAsWritten)
{
    struct Case { const char* plug; const char* header; };
    const Case cases[] = {
        { "Tarvex 6", "plug = Tarvex 6, version" },
        { "trailing ", "plug = trailing , version" },
        { "in\"side", "plug = in\"side, version" },
        { "back\\slash", "plug = back\\slash, version" },
        { "", "plug = , version" },
        { " x", "plug = \" x\", version" },
        { "\tx", "plug = \"\tx\", version" },
        { "a,b", "plug = \"a,b\", version" },
        { "line\nbreak\r", "plug = \"line\\nbreak\\r\", version" },
        { "\"q\" \\", "plug = \"\\\"q\\\" \\\\\", version" },
    };
    for (const Case& c : cases)
    {
        PresetData* first = PresetNew ("one", c.plug, 603, 2);
        PresetData* second = PresetNew ("two", "Tarvex 6", 603, 1);
        first->next = second;
        const std::string path = folder.Path ("plug" + std::to_string (writeCount++) + ".txt");
        ASSERT_TRUE (PresetWriteFile (path.c_str(), first));
        const std::string text = ReadTextFile (path);
        EXPECT_NE (text.find (c.header), std::string::npos) << text;

        ReadResult back;
        Read (text, back);
        ASSERT_EQ (1, back.result) << back.error;
        // The second record is the real probe: if the odd plug text ended early or swallowed what
        // follows, numparam or the next header would be lost.
        ASSERT_EQ (2, PresetCount (back.list)) << c.plug;
        EXPECT_STREQ (c.plug, back.At (0)->plug);
        EXPECT_EQ (2, back.At (0)->numparam);
        EXPECT_STREQ ("two", back.At (1)->name);
        PresetFreeList (first);
    }

    // A quoted plug in a file of an older writer reads as before: the only
    // escapes are the four the writer makes.
    ReadResult old;
    Read ("preset name = \"n\", plug = \"C:\\x \\ y\"\n", old);
    ASSERT_EQ (1, old.result) << old.error;
    EXPECT_STREQ ("C:\\x \\ y", old.At (0)->plug);
}

TEST_F (PresetFileTest, NamesUpTo127BytesReadBackWhole)
{
    // The longest name that fits. The cut that sets in beyond it is tested separately with 200
    // characters.
    const std::string longest (kPresetMaxTextBytes, 'n');
    PresetData* record = NewRumble (longest.c_str());
    ReadResult back;
    Read (Written (record), back);
    ASSERT_EQ (1, back.result) << back.error;
    EXPECT_EQ (longest, back.At (0)->name);
    PresetFree (record);
}

TEST_F (PresetFileTest, NonFiniteValuesAreWrittenAsZeroSoLaterValuesKeepTheirPlaces)
{
    // Printed as they are, these would become words, and a word ends the reading of a value line,
    // so the values behind it would be lost or move up. Written as 0 they hold their slot: 2 stays
    // at index 1 and 4 at index 3.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), 2, std::numeric_limits<float>::infinity(), 4 };
    PresetData* record = PresetNew ("nan", "Tarvex 6", 603, 4);
    PresetSetValues (record, values);
    EXPECT_THAT (Written (record), ::testing::EndsWith ("numparam = 4\n0 2 0 4\n"));
    PresetFree (record);
}

// ---------------------------------------------------------------- reader: accepted syntax

struct SyntaxCase
{
    const char* what;
    // A bare pointer, so the text must outlive the running of the tests. Literals do; a text built
    // at run time needs an object of static storage, like those defined below.
    const char* text;
    const char* name;             // of the first record
    const char* plug;
    int version;
    std::vector<float> values;    // of the first record
    // The count for the whole file, which shows whether the text after the first record was still
    // understood.
    int records;
};

// The parameter interface is added next to the fixture, because PresetFileTest derives from plain
// testing::Test and Read must stay usable here.
class PresetReadSyntax : public PresetFileTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P (PresetReadSyntax, GivesTheRecord)
{
    const SyntaxCase& c = GetParam();
    SCOPED_TRACE (c.what);
    ReadResult back;
    Read (c.text, back);
    ASSERT_EQ (1, back.result) << back.error;
    ASSERT_EQ (c.records, PresetCount (back.list));
    const PresetData* r = back.At (0);
    EXPECT_STREQ (c.name, r->name);
    EXPECT_STREQ (c.plug, r->plug);
    EXPECT_EQ (c.version, r->version);
    EXPECT_EQ (c.values, ValuesOf (r));
}

const std::string longKey (300, 'k');
// plug and numparam stand behind the 300-character key, so a reader that cut the line at a fixed
// length would lose them or take the remainder for a new line. longKey has to stay above, since
// objects in one source file are initialised in the order of their definitions.
const std::string longLine = "preset name = \"long\", " + longKey + " = 1, plug = Tarvex 6, numparam = 2\n"
                             "1 2\n";
const std::string manyValues = [] {
    std::string t = "preset name = \"many\", numparam = 60\n";
    for (int i = 0; i < 60; ++i)
        t += std::to_string (1000000 + i) + " ";   // one line of 480 characters
    return t + "\n";
}();
// Every value is below 2^24, so each integer has an exact float and plain equality holds. The
// numbers differ from each other, so a dropped or doubled one would show.
const std::vector<float> sixty = [] {
    std::vector<float> v;
    for (int i = 0; i < 60; ++i)
        v.push_back ((float) (1000000 + i));
    return v;
}();

// Values are collected line by line until numparam is reached. For numparam = 3, the line "1"
// gives 1, "; 5 6" and "abc 7" give nothing, "2 x 8" gives 2 and stops at x, and "3" completes the
// record. What is left on the line after the last value is dropped. Unquoted texts lose leading
// blanks but keep those before the comma, so "  Tarvex 6 ," gives "Tarvex 6 ". Tests are named by
// index because the descriptions hold characters googletest does not allow in names; inserting a
// case renumbers those after it.
INSTANTIATE_TEST_SUITE_P (Reader, PresetReadSyntax, ::testing::Values (
    SyntaxCase { "extra key ignored",
                 "preset name = \"a\", colour = blue, plug = P, version = 7, numparam = 2\n1 2\n",
                 "a", "P", 7, { 1, 2 }, 1 },
    SyntaxCase { "repeated key overrides",
                 "preset name = \"a\", name = \"b\", numparam = 5, numparam = 1\n3\n",
                 "b", "", 0, { 3 }, 1 },
    SyntaxCase { "no numparam: no values, empty texts",
                 "preset version = 2\n", "", "", 2, {}, 1 },
    SyntaxCase { "bare header", "preset\n", "", "", 0, {}, 1 },
    SyntaxCase { "unquoted value keeps inner blanks",
                 "preset plug =   Tarvex 6 , version = 3\n", "", "Tarvex 6 ", 3, {}, 1 },
    SyntaxCase { "quoted value keeps commas and blanks",
                 "preset name = \" a, b \", plug = x\n", " a, b ", "x", 0, {}, 1 },
    SyntaxCase { "comma after a quoted value optional",
                 "preset name = \"a\" plug = b\n", "a", "b", 0, {}, 1 },
    SyntaxCase { "values over many lines, more than six on one",
                 "preset numparam = 9\n1\n\n2 3 4 5 6 7 8\n9\n", "", "", 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 1 },
    SyntaxCase { "surplus numbers after the last value ignored",
                 "preset numparam = 2\n1 2 3 4\npreset name = \"b\"\n", "", "", 0, { 1, 2 }, 2 },
    SyntaxCase { "comment and word lines between values passed over",
                 "preset numparam = 3\n1\n; 5 6\nabc 7\n2 x 8\n3\n", "", "", 0, { 1, 2, 3 }, 1 },
    SyntaxCase { "a leading plus is no number and ends the line",
                 "preset numparam = 2\n1 +5 6\n-2\n", "", "", 0, { 1, -2 }, 1 },
    SyntaxCase { "comments, blank lines and tabs around records",
                 "; user presets\n\n \t \npreset\tname = \"t\",\tnumparam\t=\t1\n\t-0.25e1\n;end\n", "t", "", 0, { -2.5f }, 1 },
    SyntaxCase { "CR LF line ends",
                 "preset name = \"w\", plug = P, numparam = 2\r\n1 2\r\n", "w", "P", 0, { 1, 2 }, 1 },
    SyntaxCase { "last line without a newline",
                 "preset name = \"e\", numparam = 1\n5", "e", "", 0, { 5 }, 1 },
    SyntaxCase { "header longer than 127 characters read whole",
                 longLine.c_str(), "long", "Tarvex 6", 0, { 1, 2 }, 1 },
    SyntaxCase { "value line longer than 127 characters read whole",
                 manyValues.c_str(), "many", "", 0, sixty, 1 },
    SyntaxCase { "numbers in version follow atoi",
                 "preset version = 603abc\n", "", "", 603, {}, 1 },
    SyntaxCase { "version beyond int saturates",
                 "preset version = 99999999999999999999\n", "", "", 2147483647, {}, 1 }
), [] (const ::testing::TestParamInfo<SyntaxCase>& info) { return "case" + std::to_string (info.index); });

TEST_F (PresetFileTest, EmptyOrCommentOnlyFilesGiveNoRecordsAndSuccess)
{
    for (const char* text : { "", "; only\n;comments\n", "\n\n  \n" })
    {
        ReadResult back;
        Read (text, back);
        EXPECT_EQ (1, back.result) << "'" << text << "'";
        EXPECT_EQ (nullptr, back.list);
        EXPECT_STREQ ("", back.error);
    }
}

TEST_F (PresetFileTest, NumparamAtTheLimitReadsAllItsValues)
{
    std::string text = "preset numparam = 4096\n";
    // A hundred values to a line: forty full lines and a last one with 96, so the count has to
    // carry across many lines. 4096 is the largest numparam accepted; 4097 is among the error
    // cases.
    for (int i = 0; i < 4096; ++i)
        text += (i % 100 == 99) ? "1\n" : "1 ";
    text += "\n";
    ReadResult back;
    Read (text, back);
    ASSERT_EQ (1, back.result) << back.error;
    EXPECT_EQ (4096, back.At (0)->numparam);
    EXPECT_EQ (std::vector<float> (4096, 1.0f), ValuesOf (back.At (0)));
}

TEST_F (PresetFileTest, ValuesLongerThan127CharactersAreCut)
{
    const std::string name (200, 'n');
    ReadResult back;
    // The cut is no error, and the rest of the long name is still consumed up to its closing
    // quote; otherwise plug would not be found behind it.
    Read ("preset name = \"" + name + "\", plug = " + std::string (150, 'p') + "\n", back);
    ASSERT_EQ (1, back.result) << back.error;
    EXPECT_EQ (std::string (127, 'n'), back.At (0)->name);
    EXPECT_EQ (std::string (127, 'p'), back.At (0)->plug);
}

// Each value is the conversion of the scanner's token. Where the rewrite of
// that value gives other text than a number of the same value (the token
// cut, read only in part, or beyond a float and so written as 0), the read
// reports it, so the file is kept as a copy before it is rewritten; a text
// that reads as two numbers, or one that only rounds, is not reported.
TEST_F (PresetFileTest, ValueTextsTheRewriteCannotGiveBackAreReported)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A token holds at most 127 characters. With 127 zeros before it the 7 is cut off and the
    // value is 0, which is reported; with 126 zeros it still fits and gives 7. "1-2" reads as the
    // two numbers 1 and -2, so nothing is lost. 1e-50 merely rounds to 0 and passes silently,
    // while 1e39 becomes infinity, which the writer would turn into 0.
    const struct
    {
        std::string text;
        std::vector<float> values;
        bool reported;
    } cases[] = {
        { "1e39", { inf }, true },
        { "-1.2e819", { -inf }, true },
        { std::string (127, '0') + "7", { 0 }, true },
        { "--5", { 0 }, true },
        { "..5", { 0 }, true },
        { "1..5", { 1 }, true },
        { "5..", { 5 }, true },
        { "3.4e38", { 3.4e38f }, false },
        { "1e-50", { 0 }, false },
        { std::string (126, '0') + "7", { 7 }, false },
        { "1-2", { 1, -2 }, false },
        { "1.2.3", { 1.2f, 0.3f }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ReadResult back;
        PresetReadWarnings warnings;
        // numparam is taken from the expected values, so a text that gave fewer numbers than
        // listed would run into the end of the file and fail the read.
        Read ("preset name = \"v\", numparam = " + std::to_string (c.values.size()) + "\n" + c.text + "\n", back, &warnings);
        ASSERT_EQ (1, back.result) << back.error;
        EXPECT_EQ (c.values, ValuesOf (back.At (0)));
        EXPECT_EQ (c.reported ? 1 : 0, warnings.count) << warnings.first;
        if (c.reported)
        {
            EXPECT_THAT (warnings.first, ::testing::EndsWith (", line 2"));
        }
    }
}

TEST_F (PresetFileTest, RecordsFollowEachOtherInFileOrderAfterExistingOnes)
{
    ReadResult back;
    // Placed in the list before the read to show that new records go behind existing ones. The
    // destructor of back frees it along with them.
    back.list = PresetNew ("already there", "Tarvex 6", 603, 0);
    Read (std::string (kRumbleText) + "preset name = \"two\", numparam = 1\n2\n" + kRumbleText, back);
    ASSERT_EQ (1, back.result) << back.error;
    ASSERT_EQ (4, PresetCount (back.list));
    EXPECT_STREQ ("already there", back.At (0)->name);
    EXPECT_STREQ ("Rumble", back.At (1)->name);
    EXPECT_STREQ ("two", back.At (2)->name);
    EXPECT_STREQ ("Rumble", back.At (3)->name);
    EXPECT_EQ (rumbleValues(), ValuesOf (back.At (3)));
}

// ---------------------------------------------------------------- reader: short records

TEST_F (PresetFileTest, ShortRecordStopsAtTheNextHeaderAndKeepsWhatItHas)
{
    // A new header before all values are read is only logged and the read succeeds. The end of the
    // file at the same point is an error, as the "unexpected EOF" cases show.
    LogCapture log (VM_LOG_INFO);
    ReadResult back;
    Read ("preset name = \"short\", plug = Tarvex 6, version = 603, numparam = 15\n"
          "1 0 1 50\n"
          "; the rest is missing\n"
          "  preset name = \"full\", plug = Tarvex 6, version = 603, numparam = 15\n"
          "1 0 0 60 5 0.1\n0 60 10 0 8000 1\n80 0 0\n", back);
    ASSERT_EQ (1, back.result) << back.error;
    ASSERT_EQ (2, PresetCount (back.list));
    EXPECT_STREQ ("short", back.At (0)->name);
    EXPECT_THAT (ValuesOf (back.At (0)), ::testing::ElementsAre (1, 0, 1, 50));
    EXPECT_STREQ ("full", back.At (1)->name);
    EXPECT_EQ (rumbleValues(), ValuesOf (back.At (1)));
    // The line given is that of the short record's header, not the one where the next header cut
    // it off.
    EXPECT_THAT (log.Texts(), ::testing::Contains ("PresetFile preset 'short' has 4 of 15 values, line 1\n"));

    // Normalised for the bank, the missing values become the defaults.
    PresetData* shortRecord = back.list;
    // The first four values are kept and the other eleven come from the plug's defaults at the
    // same positions, so the expected list below changes whenever those defaults do.
    ASSERT_TRUE (PresetNormalise (shortRecord, 15, GetPlugDefaults(), 15));
    EXPECT_THAT (ValuesOf (shortRecord),
                 ::testing::ElementsAre (1, 0, 1, 50, 5, 0.1f, 0, 60, 40, 0, 8000, 0, 40, 0, 0));
}

TEST_F (PresetFileTest, RecordWithNoValuesBeforeTheNextHeaderHasNone)
{
    ReadResult back;
    Read ("preset name = \"a\", numparam = 3\npreset name = \"b\", numparam = 1\n9\n", back);
    ASSERT_EQ (1, back.result) << back.error;
    ASSERT_EQ (2, PresetCount (back.list));
    // numparam is lowered from the announced 3 to the number actually read, and with none read
    // there is no value array at all. Code that walks values has to go by numparam.
    EXPECT_EQ (0, back.At (0)->numparam);
    EXPECT_EQ (nullptr, back.At (0)->values);
    EXPECT_THAT (ValuesOf (back.At (1)), ::testing::ElementsAre (9));
}

// ---------------------------------------------------------------- reader: errors

struct ErrorCase
{
    const char* text;
    const char* error;
    // Only complete records count. The one being read when the error occurs is dropped, so a good
    // record followed by one that lacks a value gives 1.
    int recordsKept;
};

class PresetReadErrors : public PresetFileTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P (PresetReadErrors, StopsWithTheMessageAndKeepsEarlierRecords)
{
    const ErrorCase& c = GetParam();
    ReadResult back;
    Read (c.text, back);
    EXPECT_EQ (0, back.result);
    EXPECT_STREQ (c.error, back.error);
    EXPECT_EQ (c.recordsKept, PresetCount (back.list));
}

INSTANTIATE_TEST_SUITE_P (Reader, PresetReadErrors, ::testing::Values (
    ErrorCase { "bogus line\n", "unknown command 'bogus', line 1", 0 },
    ErrorCase { "Preset name = \"a\"\n", "unknown command 'Preset', line 1", 0 },
    ErrorCase { "presets\n", "unknown command 'presets', line 1", 0 },
    ErrorCase { "; comment\n\n  ; not in the first column\n", "unknown command ';', line 3", 0 },
    ErrorCase { "preset name= \"a\"\n", "expected '=', line 1", 0 },
    ErrorCase { "preset name \"a\"\n", "expected '=', line 1", 0 },
    ErrorCase { "preset name\n", "expected '=', line 1", 0 },
    ErrorCase { "preset name = \"open\n", "unterminated string, line 1", 0 },
    ErrorCase { "preset numparam = 2\n", "unexpected EOF, line 1", 0 },
    ErrorCase { "preset numparam = 3\n1 2\n\n", "unexpected EOF, line 3", 0 },
    ErrorCase { "preset numparam = -1\n", "bad numparam '-1', line 1", 0 },
    ErrorCase { "preset numparam = 4097\n", "bad numparam '4097', line 1", 0 },
    ErrorCase { "preset numparam = 99999999999999999999\n", "bad numparam '99999999999999999999', line 1", 0 },
    ErrorCase { "preset numparam = 1\n5\n\npreset numparam = 1\n6\nnext\n", "unknown command 'next', line 6", 2 },
    ErrorCase { "preset numparam = 1\n5\n;\npreset name = \"x\", numparam = 2\n1\n", "unexpected EOF, line 5", 1 },
    ErrorCase { "preset numparam = 1\n5\npreset name = \"b\" , bad\n", "expected '=', line 3", 1 }
));

TEST_F (PresetFileTest, ErrorTextIsBoundedByItsBuffer)
{
    const std::string path = folder.Path ("bound.txt");
    WriteTextFile (path, std::string (300, 'w') + "\n");
    FILE* file = fopen (path.c_str(), "r");
    ASSERT_NE (nullptr, file);
    PresetData* list = nullptr;
    // Larger than the size of 20 passed to the reader, and filled with x, so a write past the
    // stated limit becomes visible. The expected text has 19 characters, which leaves one for the
    // terminator.
    char error[40];
    memset (error, 'x', sizeof error);
    EXPECT_EQ (0, PresetReadFile (file, &list, error, 20));
    fclose (file);
    EXPECT_STREQ ("unknown command 'ww", error);
    EXPECT_EQ ('x', error[20]);

    // The word itself is cut to 127 characters, so a full message fits 255.
    ReadResult back;
    Read (std::string (300, 'w') + "\n", back);
    EXPECT_EQ ("unknown command '" + std::string (127, 'w') + "', line 1", std::string (back.error));
}

TEST_F (PresetFileTest, OutOfMemoryIsAnErrorNotACrash)
{
    // The hooks are global, so they are put back straight after the read and before any check. A
    // failed ASSERT inside Read returns only to this point, so the restore is reached in that case
    // too.
    AllocHooks saved = gAllocHooks;
    gAllocHooks.auxAlloc = [] (size_t) -> void* { return nullptr; };
    ReadResult back;
    Read (kRumbleText, back);
    gAllocHooks = saved;
    EXPECT_EQ (0, back.result);
    EXPECT_STREQ ("out of memory, line 1", back.error);
    EXPECT_EQ (nullptr, back.list);
}

TEST_F (PresetFileTest, ReadFailureIsReportedNotTakenForTheEnd)
{
    const std::string path = folder.Path ("writeonly.txt");
    FILE* file = fopen (path.c_str(), "w");
    ASSERT_NE (nullptr, file);
    PresetData* list = nullptr;
    char error[kPresetErrorSize];
    EXPECT_EQ (0, PresetReadFile (file, &list, error));
    fclose (file);
    EXPECT_STREQ ("read error, line 0", error);
    EXPECT_EQ (nullptr, list);
}

// ---------------------------------------------------------------- whole-file replacement

TEST_F (PresetFileTest, WriteFileCreatesFoldersAndLeavesOnlyTheFile)
{
    PresetData* list = NewRumble();
    // The appended record joins the list, so the one PresetFreeList below covers both.
    PresetAppend (&list, NewRumble ("second"));
    const std::string path = folder.Path ("Velmar/Tarvex 6/Tarvex 6 Presets.txt");
    ASSERT_TRUE (PresetWriteFile (path.c_str(), list));
    // The offset drops the first record's opening up to the end of its quoted name, so the rest,
    // from ", plug" on, serves for the second record too.
    EXPECT_EQ (std::string (kRumbleText) + "preset name = \"second\"" + (kRumbleText + 22), ReadTextFile (path));
    EXPECT_THAT (folder.Entries ("Velmar/Tarvex 6"), ::testing::ElementsAre ("Tarvex 6 Presets.txt"));
    PresetFreeList (list);
}

TEST_F (PresetFileTest, WriteFileReplacesTheOldFileWhole)
{
    const std::string path = folder.Path ("presets.txt");
    // Much longer than the new text, so any remainder of the old file would show if it were
    // overwritten without being shortened.
    WriteTextFile (path, std::string (5000, ';') + "\n");
    PresetData* rumble = NewRumble();
    ASSERT_TRUE (PresetWriteFile (path.c_str(), rumble));
    EXPECT_EQ (kRumbleText, ReadTextFile (path));

    // A null list is a valid, empty one: the call succeeds and leaves an empty file, it does not
    // delete it.
    ASSERT_TRUE (PresetWriteFile (path.c_str(), nullptr));
    EXPECT_EQ ("", ReadTextFile (path));
    EXPECT_THAT (folder.Entries(), ::testing::ElementsAre ("presets.txt"));
    PresetFree (rumble);
}

TEST_F (PresetFileTest, AnAbandonedWriteLeavesTheOldFileAndNoTemporary)
{
    // What a crash between the first and the last record leaves behind: the
    // new file was never moved into place.
    const std::string path = folder.Path ("presets.txt");
    WriteTextFile (path, kRumbleText);
    PresetData* rumble = NewRumble ("new");
    {
        // The inner scope ends the writer without a Commit. Until then the folder holds two
        // entries, the untouched old file and the writer's temporary one; the destructor has to
        // remove the latter.
        PresetFileWriter writer (path.c_str());
        ASSERT_NE (nullptr, writer.GetFile());
        ASSERT_TRUE (writer.WriteList (rumble));
        EXPECT_EQ (kRumbleText, ReadTextFile (path));
        EXPECT_EQ (2u, folder.Entries().size());
    }
    EXPECT_EQ (kRumbleText, ReadTextFile (path));
    EXPECT_THAT (folder.Entries(), ::testing::ElementsAre ("presets.txt"));
    PresetFree (rumble);
}

TEST_F (PresetFileTest, SeveralListsGoToOneFileInOrder)
{
    PresetData* first = NewRumble ("a");
    PresetData* second = NewRumble ("b");
    const std::string path = folder.Path ("banks.txt");
    PresetFileWriter writer (path.c_str());
    EXPECT_TRUE (writer.WriteList (first));
    EXPECT_TRUE (writer.WriteList (second));
    ASSERT_TRUE (writer.Commit());
    // A writer can be committed once. After that there is nothing left to move into place, and the
    // call says so by returning false.
    EXPECT_FALSE (writer.Commit());

    ReadResult back;
    Read (ReadTextFile (path), back);
    ASSERT_EQ (2, PresetCount (back.list));
    EXPECT_STREQ ("a", back.At (0)->name);
    EXPECT_STREQ ("b", back.At (1)->name);
    // The two records were never linked, so each is freed on its own.
    PresetFree (first);
    PresetFree (second);
}

TEST_F (PresetFileTest, AFailedReplaceKeepsWhatWasThereAndIsLogged)
{
    LogCapture log (VM_LOG_ERROR);
    PresetData* rumble = NewRumble();

    // The target is a folder: the new file cannot take its place.
    const std::string target = folder.Path ("taken");
    // The subfolder shows that the contents of the folder survive as well. The check of the
    // entries afterwards also proves that the failed write removed its own temporary file.
    std::filesystem::create_directories (target + "/inside");
    EXPECT_FALSE (PresetWriteFile (target.c_str(), rumble));
    EXPECT_TRUE (std::filesystem::is_directory (target + "/inside"));
    EXPECT_THAT (folder.Entries(), ::testing::ElementsAre ("taken"));

    // The folder cannot be made: a file stands in its place.
    WriteTextFile (folder.Path ("plain"), "keep");
    EXPECT_FALSE (PresetWriteFile (folder.Path ("plain/presets.txt").c_str(), rumble));
    EXPECT_EQ ("keep", ReadTextFile (folder.Path ("plain")));

    EXPECT_FALSE (PresetWriteFile ("", rumble));
    EXPECT_FALSE (PresetWriteFile (nullptr, rumble));
    const auto lines = log.Texts();
    // One line for each of the four failed calls: the target is a folder, its parent is a file,
    // the path is empty, the path is null. A failure logged twice or not at all would change the
    // count.
    EXPECT_EQ (4u, lines.size());
    for (const std::string& line : lines)
        EXPECT_THAT (line, ::testing::StartsWith ("PresetFile "));
    PresetFree (rumble);
}
}
