#pragma once

#include <QString>

#include <ostream>

namespace vantro {

// The SMS code the user typed: exactly 6 ASCII digits. Printing it never shows the code.
class SMSVerificationCode {
public:
    // Drops white space and line breaks anywhere, then accepts exactly 6 ASCII digits;
    // throws AuthenticationServiceError::invalidVerificationCode otherwise.
    explicit SMSVerificationCode(QStringView typed);

    const QString& value() const { return m_value; }

    // Always "SMSVerificationCode(redacted)".
    QString toString() const;

    friend bool operator==(const SMSVerificationCode&, const SMSVerificationCode&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const SMSVerificationCode&)
    {
        return stream << "SMSVerificationCode(redacted)";
    }
    friend void PrintTo(const SMSVerificationCode& code, std::ostream* stream) { *stream << code; }

private:
    QString m_value;
};

} // namespace vantro
