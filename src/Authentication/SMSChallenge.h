#pragma once

#include <QString>

#include <chrono>
#include <ostream>

namespace vantro {

// One SMS code request that the service accepted. The identifier is validated on
// construction; printing a challenge shows only its two lifetimes.
class SMSChallenge {
public:
    using Date = std::chrono::system_clock::time_point;

    // Throws AuthenticationServiceError::protocolViolation unless `id` is a service
    // identifier (32 characters of the upper-case Crockford alphabet).
    SMSChallenge(QString id, qint64 expiresInSeconds, qint64 resendAfterSeconds, Date issuedAt);

    const QString& id() const { return m_id; }
    qint64 expiresInSeconds() const { return m_expiresInSeconds; }
    qint64 resendAfterSeconds() const { return m_resendAfterSeconds; }
    // When the client received the acceptance, on the caller's clock.
    Date issuedAt() const { return m_issuedAt; }

    // "SMSChallenge(expiresInSeconds: 300, resendAfterSeconds: 60)".
    QString toString() const;

    friend bool operator==(const SMSChallenge&, const SMSChallenge&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const SMSChallenge& challenge)
    {
        return stream << challenge.toString().toStdString();
    }
    friend void PrintTo(const SMSChallenge& challenge, std::ostream* stream) { *stream << challenge; }

private:
    QString m_id;
    qint64 m_expiresInSeconds;
    qint64 m_resendAfterSeconds;
    Date m_issuedAt;
};

} // namespace vantro
