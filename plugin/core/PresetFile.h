// The preset text file: writes records in the text format, reads a whole file
// into a list, and replaces a file as a whole so that a crash or a full disk
// never leaves half a file. Message thread; number text ignores the locale.
#pragma once

#include "plugin/core/PresetData.h"

#include <cstddef>
#include <cstdio>
#include <string>

// Size of the reader's error text buffer, terminator included.
constexpr size_t kPresetErrorSize = 256;

// Longest name or plug text, in bytes, that the reader keeps whole.
constexpr size_t kPresetMaxTextBytes = 127;

// Largest numparam the reader accepts; the product's own records hold 15.
constexpr int kPresetMaxValues = 4096;

// Writes one record: the header line, then the values with "%g", six to a
// line. Quotes and line breaks in the name, which the format cannot carry,
// are written as ' and blanks. The plug is written bare when it reads back so
// (no comma or line break, no leading blank, tab or quote), else in quotes
// with \\, \", \n and \r for a backslash, quote, newline and return, which
// the reader turns back (only in a quoted plug, which older writers never
// wrote). A value that is not a finite number is written as 0. False when
// the stream reports an error.
bool PresetWrite (FILE* file, const PresetData* record);

// What a read took from the file other than whole records: a comment, a NUL
// byte, text left on a value line, a value missing, a value whose text does
// not convert whole or is cut or is beyond a float, an unknown or repeated
// key, a text cut. A rewrite of the file loses it.
struct PresetReadWarnings
{
    int count = 0;
    char first[kPresetErrorSize] = "";   // the first one's message
};

// Reads the file to its end and appends its records, in file order, to *list.
// Returns 1 at the end of the file, 0 on the first error with the message
// (at most errorSize - 1 characters) in error; records completed before the
// error stay in the list. A record whose values run short before the next
// "preset" line is kept with the values it has (numparam lowered to their
// count; PresetNormalise fills in the rest). Lines may end in LF, CR LF or
// CR; a UTF-8 byte-order mark is skipped and text with a UTF-16 byte-order
// mark is read as UTF-16; other text is read byte for byte. When warnings is
// not null it receives what the records do not hold.
int PresetReadFile (FILE* file, PresetData** list, char* error, size_t errorSize = kPresetErrorSize,
                    PresetReadWarnings* warnings = nullptr);

// Writes a new preset file beside the old one and moves it over the old one
// only when all of it reached the disk. The missing folders of the path are
// created. Without Commit, the destructor throws the new file away.
class PresetFileWriter
{
public:
    explicit PresetFileWriter (const char* path);
    ~PresetFileWriter();

    PresetFileWriter (const PresetFileWriter&) = delete;
    PresetFileWriter& operator= (const PresetFileWriter&) = delete;

    // The new file being written; null when it could not be created.
    FILE* GetFile() const { return file; }

    // PresetWrite for every record of a list; false once any write failed.
    bool WriteList (const PresetData* list);

    // Flushes the new file to disk and puts it in the old one's place. False
    // (and the old file untouched) when anything failed; logged.
    bool Commit();

private:
    void discard();

    std::string target;
    std::string temporary;
    FILE* file = nullptr;
    bool failed = false;
};

// Replaces the file at path with the records of list (an empty list gives an
// empty file) through PresetFileWriter. False when the old file was kept.
bool PresetWriteFile (const char* path, const PresetData* list);
