#pragma once

#include "Support/Redacted.h"

#include <QString>

#include <optional>
#include <ostream>

namespace vantro {

// What is remembered of the signed-in session between runs. Access tokens are never stored.
// No field is validated; an empty text is a valid value. Printing it shows none of its values.
struct StoredRefreshCredential {
    SecretString refreshToken;
    QString sessionID;
    // The display form of the account's number, so a restored session can show it before the
    // service has been asked.
    std::optional<QString> maskedPhone;

    // "StoredRefreshCredential(sessionID: (redacted))".
    QString toString() const { return QStringLiteral("StoredRefreshCredential(sessionID: (redacted))"); }

    friend bool operator==(const StoredRefreshCredential&, const StoredRefreshCredential&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const StoredRefreshCredential& credential)
    {
        return stream << credential.toString().toStdString();
    }
    friend void PrintTo(const StoredRefreshCredential& credential, std::ostream* stream)
    {
        *stream << credential;
    }
};

} // namespace vantro
