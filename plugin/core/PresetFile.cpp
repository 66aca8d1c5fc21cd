#include "plugin/core/PresetFile.h"

#include "dsp/AllocHooks.h"
#include "dsp/TextScanner.h"
#include "dsp/VmLog.h"
#include "dsp/platform/VmPlatform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
constexpr int kValuesPerLine = 6;
constexpr size_t kTokenSize = (size_t) TextScanner::kCapacity;

// Writes text with every character of unsafe replaced: quotes by ', and
// anything else (line breaks, commas) by a blank.
void writeText (FILE* file, const char* text, const char* unsafe)
{
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p)
    {
        char c = *p;
        // strchr would also match the terminating zero, but the loop ends before c can be one. A
        // plug of A,"B" comes out as A 'B'.
        if (strchr (unsafe, c) != nullptr)
            c = c == '"' ? '\'' : ' ';
        fputc (c, file);
    }
}

static_assert (kPresetMaxTextBytes == kTokenSize - 1, "the reader keeps what a token holds");

void writePlug (FILE* file, const char* plug)
{
    const char* text = plug != nullptr ? plug : "";
    const bool bare = strpbrk (text, ",\r\n") == nullptr && *text != ' ' && *text != '\t' && *text != '"';
    if (bare)
    {
        fputs (text, file);
        return;
    }
    fputc ('"', file);
    for (const char* p = text; *p != '\0'; ++p)
    {
        switch (*p)
        {
            case '\\': fputs ("\\\\", file); break;
            case '"':  fputs ("\\\"", file); break;
            case '\n': fputs ("\\n", file); break;
            case '\r': fputs ("\\r", file); break;
            default:   fputc (*p, file); break;
        }
    }
    fputc ('"', file);
}

// A quoted plug from just after its opening quote to its closing one (left
// at the cursor), with the writer's escapes turned back; cut to the token
// size like every value. Returns the length of the whole plug.
size_t readQuotedPlug (const char** cursor, char* to)
{
    size_t n = 0;
    size_t length = 0;
    const char* p = *cursor;
    while (*p != '\0' && *p != '"')
    {
        char c = *p++;
        if (c == '\\' && (*p == '\\' || *p == '"' || *p == 'n' || *p == 'r'))
        {
            const char escaped = *p++;
            c = escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
        }
        if (n < kTokenSize - 1)
            to[n++] = c;
        ++length;
    }
    to[n] = '\0';
    *cursor = p;
    return length;
}

void copyToken (char* to, const char* token)
{
    size_t n = 0;
    while (n < kTokenSize - 1 && token[n] != '\0')
        ++n;
    memcpy (to, token, n);
    to[n] = '\0';
}

// The C runtime's atoi grammar (white space, one sign, digits), saturating at
// the limits of int where atoi's result is undefined. *exact tells whether
// the text was just that int, with white space around it at most.
int parseInt (const char* text, bool* exact)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long magnitude = 0;
    const char* digits = text;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (magnitude <= (long long) INT_MAX + 1)
            magnitude = magnitude * 10 + (*text - '0');
    const long long value = negative ? -magnitude : magnitude;
    const bool inRange = value >= INT_MIN && value <= INT_MAX;
    const bool hadDigits = text != digits;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    *exact = hadDigits && inRange && *text == '\0';
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : (int) value;
}

// Appends c to text as UTF-8.
void appendUtf8 (std::string& text, uint32_t c)
{
    if (c < 0x80)
        text += (char) c;
    else if (c < 0x800)
    {
        text += (char) (0xc0 | (c >> 6));
        text += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        text += (char) (0xe0 | (c >> 12));
        text += (char) (0x80 | ((c >> 6) & 0x3f));
        text += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        text += (char) (0xf0 | (c >> 18));
        text += (char) (0x80 | ((c >> 12) & 0x3f));
        text += (char) (0x80 | ((c >> 6) & 0x3f));
        text += (char) (0x80 | (c & 0x3f));
    }
}

class PresetReader
{
public:
    PresetReader (char* errorText, size_t errorSize, PresetReadWarnings* warningsOut)
        : error (errorText), errorCapacity (errorSize), warnings (warningsOut)
    {
        if (error != nullptr && errorCapacity > 0)
            error[0] = '\0';
        if (warnings != nullptr)
            *warnings = PresetReadWarnings();
    }

    int Read (FILE* file, PresetData** list)
    {
        if (! readAll (file))
            return fail ("read error, line %d", lineNumber);
        decode();

        PresetData** tail = list;
        while (*tail != nullptr)
            tail = &(*tail)->next;

        bool lineIsPending = false;
        for (;;)
        {
            if (! lineIsPending && ! nextLine())
                break;
            lineIsPending = false;

            const char* cursor = line.c_str();
            if (*cursor == ';')
            {
                // Rewriting the file drops it.
                warn ("a comment, line %d", lineNumber);
                continue;
            }
            const char* word = scanner.ScanWord (&cursor);
            if (*word == '\0')
                continue;
            if (strcmp (word, "preset") != 0)
                return fail ("unknown command '%s', line %d", word, lineNumber);

            PresetData* record = nullptr;
            if (! readHeader (cursor, &record))
                return 0;
            if (! readValues (record, &lineIsPending))
            {
                PresetFree (record);
                return 0;
            }
            *tail = record;
            tail = &record->next;
        }
        return 1;
    }

private:
    // The whole file. The C standard has every read that gives EOF set the
    // end or the error indicator; a runtime that sets neither (wine's,
    // reading a stream opened only for writing) failed all the same.
    bool readAll (FILE* file)
    {
        char chunk[4096];
        size_t got;
        while ((got = fread (chunk, 1, sizeof chunk, file)) > 0)
            text.append (chunk, got);
        return ferror (file) == 0 && feof (file) != 0;
    }

    // The text as UTF-8, as text editors save it: a UTF-8 byte-order mark is
    // dropped, text with a UTF-16 byte-order mark (either byte order) is
    // converted, anything else is taken byte for byte. NUL bytes, which no
    // text holds, are dropped and reported.
    void decode()
    {
        const auto byte = [this] (size_t i) { return (uint8_t) text[i]; };
        if (text.size() >= 3 && byte (0) == 0xef && byte (1) == 0xbb && byte (2) == 0xbf)
            text.erase (0, 3);
        else if (text.size() >= 2 && ((byte (0) == 0xff && byte (1) == 0xfe) || (byte (0) == 0xfe && byte (1) == 0xff)))
            text = fromUtf16 (byte (0) == 0xfe);

        const size_t firstNul = text.find ('\0');
        if (firstNul == std::string::npos)
            return;
        int nulLine = 1;
        for (size_t i = 0; i < firstNul; ++i)
            if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n'))
                ++nulLine;
        warn ("a NUL byte, line %d", nulLine);
        text.erase (std::remove (text.begin(), text.end(), '\0'), text.end());
    }

    std::string fromUtf16 (bool bigEndian)
    {
        std::string utf8;
        const size_t units = text.size() / 2;
        const auto unit = [&] (size_t i) -> uint32_t {
            const auto hi = (uint8_t) text[2 * i + (bigEndian ? 0 : 1)];
            const auto lo = (uint8_t) text[2 * i + (bigEndian ? 1 : 0)];
            return (uint32_t) (hi << 8 | lo);
        };
        bool broken = (text.size() % 2) != 0;
        for (size_t i = 1; i < units; ++i)
        {
            uint32_t c = unit (i);
            if (c >= 0xd800 && c < 0xdc00 && i + 1 < units && unit (i + 1) >= 0xdc00 && unit (i + 1) < 0xe000)
                c = 0x10000 + ((c - 0xd800) << 10) + (unit (++i) - 0xdc00);
            else if (c >= 0xd800 && c < 0xe000)
            {
                c = 0xfffd;
                broken = true;
            }
            appendUtf8 (utf8, c);
        }
        if (broken)
            warn ("broken UTF-16 text");
        return utf8;
    }

    // The next line without its end (a newline, a return and a newline, or a
    // return alone); false at the end of the text.
    bool nextLine()
    {
        if (position >= text.size())
            return false;
        const size_t end = std::min (text.find_first_of ("\r\n", position), text.size());
        line.assign (text, position, end - position);
        position = end;
        if (position < text.size())
            position += text.compare (position, 2, "\r\n") == 0 ? 2 : 1;
        ++lineNumber;
        return true;
    }

    // Returns 0 so that callers can pass it on as an int or as false. The format attribute counts
    // the hidden this as argument 1, hence 2 and 3.
    int fail (const char* format, ...)
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
    {
        if (error != nullptr && errorCapacity > 0)
        {
            va_list args;
            va_start (args, format);
            VmVFormatC (error, errorCapacity, format, args);
            va_end (args);
        }
        return 0;
    }

    // Something of the file that the records read do not hold, so a rewrite
    // of the file would lose it.
    void warn (const char* format, ...)
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
    {
        if (warnings == nullptr)
            return;
        if (warnings->count++ == 0)
        {
            va_list args;
            va_start (args, format);
            VmVFormatC (warnings->first, sizeof warnings->first, format, args);
            va_end (args);
        }
    }

    // A value of the header that is kept as an int; warns when the text is
    // not exactly an int.
    int wholeNumber (const char* key, const char* value)
    {
        bool exact = false;
        const int number = parseInt (value, &exact);
        if (! exact)
            warn ("%s '%s' is not a whole number, line %d", key, value, lineNumber);
        return number;
    }

    // A value whose text the rewrite cannot give back: the token cut, a text
    // the conversion reads only in part ("1..5", "--5"), or a number beyond a
    // float, which is written as 0. from..to is what the scanner consumed.
    void checkValueKeepsItsText (const char* from, const char* to, float value)
    {
        while (TextScanner::IsWhite (*from))
            ++from;
        const char* token = scanner.GetToken();
        const char* converted = token;
        VmParseDoubleC (token, &converted);
        if ((size_t) (to - from) > kPresetMaxTextBytes)
            warn ("value '%.40s' longer than %d characters, line %d", token, (int) kPresetMaxTextBytes, lineNumber);
        else if (*converted != '\0')
            warn ("value '%.40s' not a number as written, line %d", token, lineNumber);
        else if (! std::isfinite (value))
            warn ("value '%.40s' beyond the range of a float, line %d", token, lineNumber);
    }

    // The key = value pairs after "preset"; creates the record they describe.
    bool readHeader (const char* cursor, PresetData** record)
    {
        char name[kTokenSize] = "";
        char plug[kTokenSize] = "";
        char numparamText[kTokenSize] = "0";
        int version = 0;
        const char* const knownKeys[] = { "name", "plug", "version", "numparam" };
        bool seen[4] = {};

        for (;;)
        {
            scanner.SkipWhite (&cursor);
            if (*cursor == '\0')
                break;

            char key[kTokenSize];
            copyToken (key, scanner.ScanWord (&cursor));
            scanner.SkipWhite (&cursor);
            if (*cursor != '=')
                return fail ("expected '=', line %d", lineNumber);
            ++cursor;
            scanner.SkipWhite (&cursor);

            char value[kTokenSize];
            size_t length = 0;
            if (*cursor == '"')
            {
                ++cursor;
                if (strcmp (key, "plug") == 0)
                    length = readQuotedPlug (&cursor, value);
                else
                {
                    length = scanner.Until (&cursor, "\"");
                    copyToken (value, scanner.GetToken());
                }
                if (*cursor != '"')
                    return fail ("unterminated string, line %d", lineNumber);
                ++cursor;
            }
            else
            {
                length = scanner.Until (&cursor, ",\r\n");
                copyToken (value, scanner.GetToken());
            }
            scanner.OneOf (&cursor, ",");

            const auto known = std::find_if (std::begin (knownKeys), std::end (knownKeys),
                                             [&key] (const char* k) { return strcmp (k, key) == 0; });
            if (known == std::end (knownKeys))
            {
                warn ("unknown key '%s', line %d", key, lineNumber);
                continue;
            }
            bool& repeated = seen[known - std::begin (knownKeys)];
            if (repeated)
                warn ("key '%s' given twice, line %d", key, lineNumber);
            repeated = true;
            if (length > kPresetMaxTextBytes)
                warn ("%s longer than %d bytes, line %d", key, (int) kPresetMaxTextBytes, lineNumber);

            if (strcmp (key, "name") == 0)
                copyToken (name, value);
            else if (strcmp (key, "plug") == 0)
                copyToken (plug, value);
            else if (strcmp (key, "version") == 0)
                version = wholeNumber (key, value);
            else
                copyToken (numparamText, value);
        }

        const int numparam = seen[3] ? wholeNumber ("numparam", numparamText) : 0;
        if (numparam < 0 || numparam > kPresetMaxValues)
            return fail ("bad numparam '%s', line %d", numparamText, lineNumber);
        *record = PresetNew (name, plug, version, numparam);
        if (*record == nullptr)
            return fail ("out of memory, line %d", lineNumber);
        return true;
    }

    // Fills the record's values from the following lines. A "preset" line
    // met before all of them were read ends the record there and is left for
    // the caller (*lineIsPending), so a short record never eats the next one.
    bool readValues (PresetData* record, bool* lineIsPending)
    {
        const int headerLine = lineNumber;
        int count = 0;
        while (count < record->numparam)
        {
            if (! nextLine())
                return fail ("unexpected EOF, line %d", lineNumber);
            const char* cursor = line.c_str();
            if (*cursor == ';')
            {
                warn ("a comment, line %d", lineNumber);
                continue;
            }
            const char* probe = cursor;
            if (strcmp (scanner.ScanWord (&probe), "preset") == 0)
            {
                *lineIsPending = true;
                break;
            }
            for (float value; count < record->numparam;)
            {
                const char* number = cursor;
                if (! scanner.ScanFloat (&cursor, &value))
                {
                    cursor = number;
                    break;
                }
                record->values[count++] = value;
                checkValueKeepsItsText (number, cursor, value);
            }
            // The rest of a value line is passed over: a decimal comma, a
            // word, numbers beyond the record's count.
            scanner.SkipWhite (&cursor);
            if (*cursor != '\0')
                warn ("'%.40s' %s, line %d", cursor, count < record->numparam ? "among the values" : "after the last value",
                      lineNumber);
        }

        if (count < record->numparam)
        {
            warn ("preset '%s' has %d of %d values, line %d", record->name, count, record->numparam, headerLine);
            if (VmLogLevel >= VM_LOG_INFO)
                VmLogInfo ("PresetFile", "preset '%s' has %d of %d values, line %d",
                           record->name, count, record->numparam, headerLine);
            record->numparam = count;
            if (count == 0)
            {
                AuxFree (record->values);
                record->values = nullptr;
            }
        }
        return true;
    }

    char* error;
    size_t errorCapacity;
    PresetReadWarnings* warnings;
    TextScanner scanner;
    std::string text;
    size_t position = 0;
    std::string line;
    int lineNumber = 0;
};

std::string temporaryPathFor (const std::string& target)
{
    // Unique per thread and call, so two writers never share a temporary.
    static std::atomic<unsigned> counter { 0 };
    // Two 32-bit numbers take at most 20 digits, so the suffix fits. On thread 42 the first call
    // gives the target's path plus .42-1.tmp.
    char suffix[48];
    VmFormatC (suffix, sizeof suffix, ".%u-%u.tmp", (unsigned) VmCurrentThreadId(), counter.fetch_add (1) + 1);
    return target + suffix;
}
}

bool PresetWrite (FILE* file, const PresetData* record)
{
    if (file == nullptr || record == nullptr)
        return false;

    const int numparam = record->values != nullptr && record->numparam > 0 ? record->numparam : 0;
    fputs ("preset name = \"", file);
    writeText (file, record->name, "\"\r\n");
    fputs ("\", plug = ", file);
    writePlug (file, record->plug);
    char text[64];
    VmFormatC (text, sizeof text, ", version = %d, numparam = %d\n", record->version, numparam);
    fputs (text, file);

    for (int i = 0; i < numparam; ++i)
    {
        const float v = record->values[i];
        VmFormatC (text, sizeof text, "%g", std::isfinite (v) ? (double) v : 0.0);
        fputs (text, file);
        const bool lineEnds = (i + 1) % kValuesPerLine == 0 || i + 1 == numparam;
        fputc (lineEnds ? '\n' : ' ', file);
    }
    return ferror (file) == 0;
}

int PresetReadFile (FILE* file, PresetData** list, char* error, size_t errorSize, PresetReadWarnings* warnings)
{
    PresetReader reader (error, errorSize, warnings);
    if (file == nullptr || list == nullptr)
        return 0;
    return reader.Read (file, list);
}

PresetFileWriter::PresetFileWriter (const char* path)
    : target (path != nullptr ? path : "")
{
    if (target.empty())
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError ("PresetFile", "no preset file path");
        return;
    }

    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::u8path (target).parent_path();
    if (! folder.empty())
        std::filesystem::create_directories (folder, ignored);

    temporary = temporaryPathFor (target);
    file = VmOpenFile (temporary.c_str(), "w");
    if (file == nullptr && VmLogLevel >= VM_LOG_ERROR)
        VmLogError ("PresetFile", "cannot create %s: %s", temporary.c_str(), strerror (errno));
}

PresetFileWriter::~PresetFileWriter()
{
    discard();
}

void PresetFileWriter::discard()
{
    if (file == nullptr)
        return;
    fclose (file);
    file = nullptr;
    VmRemoveFile (temporary.c_str());
}

bool PresetFileWriter::WriteList (const PresetData* list)
{
    if (file == nullptr)
        failed = true;
    for (; ! failed && list != nullptr; list = list->next)
        if (! PresetWrite (file, list))
            failed = true;
    return ! failed;
}

bool PresetFileWriter::Commit()
{
    if (file == nullptr)
        return false;

    bool written = ! failed && ferror (file) == 0 && VmFlushFileToDisk (file);
    if (fclose (file) != 0)
        written = false;
    file = nullptr;

    if (written && VmReplaceFile (temporary.c_str(), target.c_str()))
        return true;

    if (VmLogLevel >= VM_LOG_ERROR)
        VmLogError ("PresetFile", "%s not written, old file kept: %s", target.c_str(), strerror (errno));
    VmRemoveFile (temporary.c_str());
    return false;
}

bool PresetWriteFile (const char* path, const PresetData* list)
{
    // If WriteList fails, Commit is skipped and the writer's destructor removes the temporary
    // file.
    PresetFileWriter writer (path);
    return writer.WriteList (list) && writer.Commit();
}
