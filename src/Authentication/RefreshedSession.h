#pragma once

#include "Support/Redacted.h"

#include <QString>

#include <ostream>

namespace vantro {

// The result of a successful refresh: the rotated tokens. Its description shows none of its
// values.
struct RefreshedSession {
    SecretString accessToken;
    qint64 accessExpiresInSeconds = 0;
    SecretString refreshToken;
    qint64 refreshExpiresInSeconds = 0;
    QString deviceID;
    QString sessionID;

    // "RefreshedSession(deviceID: (redacted), sessionID: (redacted))".
    QString toString() const
    {
        return QStringLiteral("RefreshedSession(deviceID: (redacted), sessionID: (redacted))");
    }

    friend bool operator==(const RefreshedSession&, const RefreshedSession&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const RefreshedSession& session)
    {
        return stream << session.toString().toStdString();
    }
    friend void PrintTo(const RefreshedSession& session, std::ostream* stream) { *stream << session; }
};

} // namespace vantro
