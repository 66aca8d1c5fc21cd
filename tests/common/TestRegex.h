// A regular-expression matcher that reads its pattern the same way on every
// platform: GoogleTest's own MatchesRegex uses POSIX expressions on Linux but
// a reduced dialect on Windows (no groups, no "{n}", no "|"), so the same
// pattern would test different things. This one is the standard library's
// ECMAScript grammar, matched against the whole text.
#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <regex>
#include <string>

class FullRegexMatcher
{
public:
    using is_gtest_matcher = void;

    explicit FullRegexMatcher (std::string p) : pattern (std::move (p)), expression (pattern) {}

    bool MatchAndExplain (const std::string& text, std::ostream*) const
    {
        return std::regex_match (text, expression);
    }

    void DescribeTo (std::ostream* os) const { *os << "matches the regular expression \"" << pattern << "\""; }
    void DescribeNegationTo (std::ostream* os) const { *os << "does not match the regular expression \"" << pattern << "\""; }

private:
    std::string pattern;
    std::regex expression;
};

// The whole text matches pattern (ECMAScript syntax).
inline FullRegexMatcher MatchesFullRegex (const std::string& pattern)
{
    return FullRegexMatcher (pattern);
}
