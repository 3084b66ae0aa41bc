#pragma once

#include "Authentication/AccountSummary.h"
#include "Support/Redacted.h"

#include <QString>

#include <ostream>

namespace vantro {

// The result of a successful SMS verification. Its description shows the masked phone only:
// tokens and the service's device and session identifiers never appear in it.
struct AuthenticatedSession {
    AccountSummary account; // identity none
    SecretString accessToken;
    qint64 accessExpiresInSeconds = 0;
    SecretString refreshToken;
    qint64 refreshExpiresInSeconds = 0;
    QString deviceID;
    QString sessionID;

    // "AuthenticatedSession(account: 138****0000, deviceID: (redacted), sessionID: (redacted))".
    QString toString() const;

    friend bool operator==(const AuthenticatedSession&, const AuthenticatedSession&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const AuthenticatedSession& session)
    {
        return stream << session.toString().toStdString();
    }
    friend void PrintTo(const AuthenticatedSession& session, std::ostream* stream) { *stream << session; }
};

} // namespace vantro
