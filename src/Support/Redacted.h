#pragma once

#include "Support/LogLiteral.h"

#include <QDebug>
#include <QString>
#include <ostream>
#include <utility>

namespace vantro {

// The description of a type that holds a secret: the type's name followed by
// "(redacted)", for example "SMSVerificationCode(redacted)". Types that keep a token, a
// code, a phone number or a key return this from toString() and print it everywhere.
QString redactedDescription(LogLiteral typeName);

// Holds a secret value (a token, a code, a key) so that it never shows up in a log, an
// error, a debugger print or a test failure message by accident: every way of printing it
// gives "(redacted)". The value itself is reached only through reveal(), which makes each
// use visible in the code.
template <typename T> class Redacted {
public:
    Redacted() = default;
    explicit Redacted(T value)
        : m_value(std::move(value))
    {
    }

    const T& reveal() const& { return m_value; }
    T reveal() && { return std::move(m_value); }

    static QString toString() { return QStringLiteral("(redacted)"); }

    friend bool operator==(const Redacted&, const Redacted&) = default;

    friend std::ostream& operator<<(std::ostream& stream, const Redacted&) { return stream << "(redacted)"; }
    friend QDebug operator<<(QDebug debug, const Redacted&)
    {
        QDebugStateSaver saver(debug);
        debug.noquote() << "(redacted)";
        return debug;
    }
    // GoogleTest prints values through this when an assertion fails.
    friend void PrintTo(const Redacted&, std::ostream* stream) { *stream << "(redacted)"; }

private:
    T m_value {};
};

// Text that must not be shown: access tokens, verification codes, API keys.
using SecretString = Redacted<QString>;

} // namespace vantro
