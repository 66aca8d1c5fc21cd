// The variadic form of the locale-independent formatting, the same on every
// platform; each platform file supplies VmVFormatC.
#include "dsp/platform/VmPlatform.h"

int VmFormatC (char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int n = VmVFormatC (buffer, size, format, args);
    va_end (args);
    return n;
}
