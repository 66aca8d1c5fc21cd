// Test helper: switches the process to a locale whose decimal point is a
// comma, for the tests that prove number text ignores the process locale.
#pragma once

#include <clocale>
#include <string>

class CommaLocale
{
public:
    CommaLocale()
    {
        const char* current = setlocale (LC_ALL, nullptr);
        saved = current != nullptr ? current : "C";
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8" })
        {
            if (setlocale (LC_ALL, name) != nullptr && localeconv()->decimal_point[0] == ',')
            {
                active = true;
                return;
            }
        }
        setlocale (LC_ALL, saved.c_str());
    }

    ~CommaLocale() { setlocale (LC_ALL, saved.c_str()); }

    CommaLocale (const CommaLocale&) = delete;
    CommaLocale& operator= (const CommaLocale&) = delete;

    // false when no comma-decimal locale is installed on this machine.
    bool IsActive() const { return active; }

private:
    std::string saved;
    bool active = false;
};

#define SKIP_WITHOUT_COMMA_LOCALE(guard)                                                        \
    if (! (guard).IsActive())                                                                   \
        GTEST_SKIP() << "no comma-decimal locale installed (needs the locales package with "    \
                        "de_DE.UTF-8 generated)"
