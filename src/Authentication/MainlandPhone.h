#pragma once

#include <QString>

#include <optional>
#include <ostream>

namespace vantro {

// A mainland-China mobile number that passed validation: "+86" followed by exactly 11
// ASCII digits, the first "1" and the second from "3" to "9". Printing it never shows the
// number.
class MainlandPhone {
public:
    // Normalises what the user typed: white space, line breaks, "-", "(" and ")" are
    // dropped anywhere; a leading "+86" is dropped (a bare "86" is not); the remaining 11
    // characters must be ASCII digits of the form above. Throws
    // AuthenticationServiceError::invalidPhone otherwise.
    explicit MainlandPhone(QStringView typed);
    // The same rules without the error, for the form that asks on every keystroke whether
    // what stands in the field is a number yet: none when it is not.
    static std::optional<MainlandPhone> parse(QStringView typed);

    // "+86" and the 11 digits, as sent to the service.
    const QString& value() const { return m_value; }

    // The first three digits, "****", the last four; no "+86".
    QString maskedDisplayPhone() const;

    QString toString() const;

    friend bool operator==(const MainlandPhone&, const MainlandPhone&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const MainlandPhone&)
    {
        return stream << "MainlandPhone(redacted)";
    }
    friend void PrintTo(const MainlandPhone& phone, std::ostream* stream) { *stream << phone; }

private:
    MainlandPhone() = default;

    QString m_value;
};

} // namespace vantro
