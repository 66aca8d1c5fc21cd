// A tokeniser over a NUL-terminated text with a moving cursor, for the preset
// file reader and the text-to-value parsing of engine parameters. Each scanner
// belongs to one caller on one thread; it never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

class TextScanner
{
public:
    // Token buffer size without its terminator; a token keeps at most
    // capacity - 1 characters.
    static constexpr int64_t kCapacity = 128;

    TextScanner();

    TextScanner (const TextScanner&) = delete;
    TextScanner& operator= (const TextScanner&) = delete;

    // Every operation below takes the caller's cursor by address and moves it
    // past the characters that it consumes. Consumed characters beyond the
    // first capacity - 1 are still consumed but not stored.

    // Reads one number: white space, a run of '-', digits, a run of '.',
    // digits, and an optional exponent ('e' or 'E', one sign, digits). Returns
    // 1 with the number's text in the token (and *token pointing at it when
    // token is not null), 0 when there is no number; the cursor then stays
    // behind what was consumed. A leading '+' is not a sign: it stops the scan.
    int ScanNumber (const char** cursor, const char** token);

    // Skips blanks and tabs, then takes everything up to a blank, tab, '\n',
    // '\r' or the end. Returns the token (empty at a line end or the end).
    const char* ScanWord (const char** cursor);

    // ScanNumber converted to float with the "C" locale's decimal point
    // (whatever the process locale); 1 when a number was found, else 0 and
    // *out unchanged.
    int ScanFloat (const char** cursor, float* out);

    // Primitives: each starts a new token, stores what it consumes and
    // returns the number of characters consumed.
    size_t SkipBlanks (const char** cursor);                 // blanks and tabs
    size_t SkipWhite (const char** cursor);                  // blanks, tabs, '\n', '\r'
    size_t OneOf (const char** cursor, const char* set);     // one character of set
    size_t Span (const char** cursor, const char* set);      // a run of characters of set
    size_t Until (const char** cursor, const char* set);     // a run of characters not in set

    // Token buffer operations, bounded as above.
    void Append (char c);
    void Append (const char* text, size_t n);
    void Terminate();
    void Rewind();

    // The token taken last, NUL-terminated.
    const char* GetToken() const { return buf; }

    // Blank, tab, '\n' or '\r'.
    static bool IsWhite (char c);

private:
    size_t spanSet (const char** cursor, const char* set, bool inSet);

    char buf[kCapacity + 1];
    char* cur;
};
