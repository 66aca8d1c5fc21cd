/*
 * Cuts tokens out of a text by moving the caller's cursor and collecting the consumed characters
 * in one internal buffer. Each public scan rewinds that buffer, fills it through the append
 * helpers and terminates it, so a token lasts only until the next scan on the same object.
 * Characters that do not fit are dropped from the token but still consumed.
 */
#include "dsp/TextScanner.h"

#include "dsp/platform/VmPlatform.h"

#include <cstring>

namespace
{
const char* const digits = "0123456789";

bool usable (const char* const* cursor)
{
    return cursor != nullptr && *cursor != nullptr;
}
}

TextScanner::TextScanner()
    : cur (buf)
{
    buf[0] = '\0';
}

bool TextScanner::IsWhite (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void TextScanner::Append (char c)
{
    // Keeps the last place free for the terminator that Terminate writes.
    if (cur - buf < kCapacity - 1)
        *cur++ = c;
}

void TextScanner::Append (const char* text, size_t n)
{
    for (size_t i = 0; i < n && text[i] != '\0'; ++i)
        Append (text[i]);
}

void TextScanner::Terminate()
{
    *cur = '\0';
}

void TextScanner::Rewind()
{
    cur = buf;
}

// Neither rewinds nor terminates, so ScanNumber can join several runs into one token. The returned
// count is of characters consumed, which can exceed those stored.
size_t TextScanner::spanSet (const char** cursor, const char* set, bool inSet)
{
    const char* p = *cursor;
    // strchr finds the terminator of set too, so the text's end is tested first.
    while (*p != '\0' && (strchr (set, *p) != nullptr) == inSet)
        Append (*p++);
    const size_t consumed = (size_t) (p - *cursor);
    *cursor = p;
    return consumed;
}

size_t TextScanner::SkipBlanks (const char** cursor)
{
    return Span (cursor, " \t");
}

size_t TextScanner::SkipWhite (const char** cursor)
{
    return Span (cursor, " \t\n\r");
}

size_t TextScanner::OneOf (const char** cursor, const char* set)
{
    Rewind();
    size_t consumed = 0;
    if (usable (cursor) && set != nullptr && **cursor != '\0' && strchr (set, **cursor) != nullptr)
    {
        Append (*(*cursor)++);
        consumed = 1;
    }
    Terminate();
    return consumed;
}

size_t TextScanner::Span (const char** cursor, const char* set)
{
    Rewind();
    const size_t consumed = usable (cursor) && set != nullptr ? spanSet (cursor, set, true) : 0;
    Terminate();
    return consumed;
}

size_t TextScanner::Until (const char** cursor, const char* set)
{
    Rewind();
    const size_t consumed = usable (cursor) ? spanSet (cursor, set != nullptr ? set : "", false) : 0;
    Terminate();
    return consumed;
}

// Reads "-1.5e3," up to the comma. After a failure the cursor stays where scanning stopped, so a
// caller that wants to try something else must save it first.
int TextScanner::ScanNumber (const char** cursor, const char** token)
{
    Rewind();
    Terminate();
    if (! usable (cursor))
        return 0;

    while (IsWhite (**cursor))
        ++*cursor;

    spanSet (cursor, "-", true);
    const size_t integerDigits = spanSet (cursor, digits, true);
    spanSet (cursor, ".", true);
    const size_t fractionDigits = spanSet (cursor, digits, true);
    // Digits on one side of the point are enough: ".5" and "5." pass, a lone "-" does not.
    if (integerDigits + fractionDigits == 0)
    {
        Terminate();
        return 0;
    }

    if (**cursor == 'e' || **cursor == 'E')
    {
        Append (*(*cursor)++);
        if (**cursor == '+' || **cursor == '-')
            Append (*(*cursor)++);
        // An exponent mark commits the scan: "2e" fails instead of yielding 2.
        if (spanSet (cursor, digits, true) == 0)
        {
            Terminate();
            return 0;
        }
    }

    Terminate();
    if (token != nullptr)
        *token = buf;
    return 1;
}

const char* TextScanner::ScanWord (const char** cursor)
{
    Rewind();
    if (usable (cursor))
    {
        // Line ends are not skipped here, unlike in ScanNumber, so at the end of a line the word
        // is empty and the cursor stays on that line.
        while (**cursor == ' ' || **cursor == '\t')
            ++*cursor;
        spanSet (cursor, " \t\n\r", false);
    }
    Terminate();
    return buf;
}

int TextScanner::ScanFloat (const char** cursor, float* out)
{
    const char* token = nullptr;
    if (ScanNumber (cursor, &token) == 0)
        return 0;
    // The token lies in the internal buffer, so it is converted before another scan can overwrite
    // it. On failure *out keeps its value.
    if (out != nullptr)
        *out = (float) VmParseDoubleC (token);
    return 1;
}
