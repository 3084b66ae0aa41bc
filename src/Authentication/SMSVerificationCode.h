#pragma once

#include <QString>

#include <optional>
#include <ostream>

namespace vantro {

// The SMS code the user typed: exactly 6 ASCII digits. Printing it never shows the code.
class SMSVerificationCode {
public:
    // Drops white space and line breaks anywhere, then accepts exactly 6 ASCII digits;
    // throws AuthenticationServiceError::invalidVerificationCode otherwise.
    explicit SMSVerificationCode(QStringView typed);
    // The same rules without the error: none when the text is not a code.
    static std::optional<SMSVerificationCode> parse(QStringView typed);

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
    SMSVerificationCode() = default;

    QString m_value;
};

} // namespace vantro
