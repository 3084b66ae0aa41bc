#pragma once

#include <cstddef>
#include <string_view>

namespace vantro {

// A piece of log text fixed in the source code. The constructor only runs at compile
// time, so nothing computed at run time (a transcript, a path, an error message) can ever
// become one. Literals are single words of printable ASCII without "=", which keeps every
// "key=value" line unambiguous.
class LogLiteral {
public:
    template <std::size_t N>
    consteval LogLiteral(const char (&text)[N]) // NOLINT(google-explicit-constructor)
        : m_text(text, N - 1)
    {
        if (N < 2)
            throw "a log literal must not be empty";
        for (char c : m_text) {
            if (c <= ' ' || c > '~' || c == '=')
                throw "a log literal holds printable ASCII without blanks or '='";
        }
    }

    constexpr std::string_view view() const { return m_text; }

    friend constexpr bool operator==(LogLiteral a, LogLiteral b) { return a.m_text == b.m_text; }

private:
    std::string_view m_text;
};

} // namespace vantro
