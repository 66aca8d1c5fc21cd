#include "plugin/core/PresetFile.h"

#include "dsp/AllocHooks.h"
#include "dsp/TextScanner.h"
#include "dsp/VmLog.h"
#include "dsp/platform/VmPlatform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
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
// size like every value.
void readQuotedPlug (const char** cursor, char* to)
{
    size_t n = 0;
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
    }
    to[n] = '\0';
    *cursor = p;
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
// the limits of int where atoi's result is undefined.
int parseInt (const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (magnitude <= (long long) INT_MAX + 1)
            magnitude = magnitude * 10 + (*text - '0');
    const long long value = negative ? -magnitude : magnitude;
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : (int) value;
}

class PresetReader
{
public:
    PresetReader (FILE* f, char* errorText, size_t errorSize)
        : file (f), error (errorText), errorCapacity (errorSize)
    {
        if (error != nullptr && errorCapacity > 0)
            error[0] = '\0';
    }

    int Read (PresetData** list)
    {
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
                continue;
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
        if (readFailed())
            return fail ("read error, line %d", lineNumber);
        return 1;
    }

private:
    // The next line whole, with its newline; false at the end of the file.
    bool nextLine()
    {
        line.clear();
        int c;
        while ((c = getc (file)) != EOF)
        {
            line.push_back ((char) c);
            if (c == '\n')
                break;
        }
        if (line.empty())
            return false;
        ++lineNumber;
        return true;
    }

    // Reading stopped short of the end of the file. The C standard has every
    // read that gives EOF set the end or the error indicator; a runtime that
    // sets neither (wine's, reading a stream opened only for writing) failed
    // all the same.
    bool readFailed() const
    {
        return ferror (file) != 0 || feof (file) == 0;
    }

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

    // The key = value pairs after "preset"; creates the record they describe.
    bool readHeader (const char* cursor, PresetData** record)
    {
        char name[kTokenSize] = "";
        char plug[kTokenSize] = "";
        char numparamText[kTokenSize] = "0";
        int version = 0;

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
            if (*cursor == '"')
            {
                ++cursor;
                if (strcmp (key, "plug") == 0)
                    readQuotedPlug (&cursor, value);
                else
                {
                    scanner.Until (&cursor, "\"");
                    copyToken (value, scanner.GetToken());
                }
                if (*cursor != '"')
                    return fail ("unterminated string, line %d", lineNumber);
                ++cursor;
            }
            else
            {
                scanner.Until (&cursor, ",\r\n");
                copyToken (value, scanner.GetToken());
            }
            scanner.OneOf (&cursor, ",");

            if (strcmp (key, "name") == 0)
                copyToken (name, value);
            else if (strcmp (key, "plug") == 0)
                copyToken (plug, value);
            else if (strcmp (key, "version") == 0)
                version = parseInt (value);
            else if (strcmp (key, "numparam") == 0)
                copyToken (numparamText, value);
        }

        const int numparam = parseInt (numparamText);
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
            {
                if (readFailed())
                    return fail ("read error, line %d", lineNumber);
                return fail ("unexpected EOF, line %d", lineNumber);
            }
            const char* cursor = line.c_str();
            if (*cursor == ';')
                continue;
            const char* probe = cursor;
            if (strcmp (scanner.ScanWord (&probe), "preset") == 0)
            {
                *lineIsPending = true;
                break;
            }
            float value;
            while (count < record->numparam && scanner.ScanFloat (&cursor, &value))
                record->values[count++] = value;
        }

        if (count < record->numparam)
        {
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

    FILE* file;
    char* error;
    size_t errorCapacity;
    TextScanner scanner;
    std::string line;
    int lineNumber = 0;
};

std::string temporaryPathFor (const std::string& target)
{
    // Unique per thread and call, so two writers never share a temporary.
    static std::atomic<unsigned> counter { 0 };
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

int PresetReadFile (FILE* file, PresetData** list, char* error, size_t errorSize)
{
    PresetReader reader (file, error, errorSize);
    if (file == nullptr || list == nullptr)
        return 0;
    return reader.Read (list);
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
    PresetFileWriter writer (path);
    return writer.WriteList (list) && writer.Commit();
}
