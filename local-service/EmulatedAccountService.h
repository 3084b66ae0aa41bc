#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

namespace vantro {

// The account half of the local service: SMS sign-in with one fixed code, session refresh
// with rotation, the current account, the account context and logout, answered in the API's
// wire shapes. One account; the phone of the latest accepted challenge is the account's.
// The account and its sessions outlive a restart of the service through saved()/restore()
// (pending SMS challenges do not: a sign-in begun before a restart is begun again).
class EmulatedAccountService {
public:
    explicit EmulatedAccountService(QString verificationCode);

    // Answers an account request ("/v1/auth/..."); 401 where a live access token is needed.
    LoopbackHttpResponse respond(const LoopbackHttpRequest& request);
    // Whether the request carries an access token this service issued and has not revoked.
    bool authorised(const LoopbackHttpRequest& request) const;

    // Whether `token` is an access token this service issued and has not revoked.
    bool isValidAccessToken(const QByteArray& token) const;
    // The current refresh token (empty before the first sign-in and after logout).
    const QString& currentRefreshToken() const { return m_refreshToken; }

    // The account and its live sessions, to be kept; restore() takes them back (a document
    // that is empty or not one of saved()'s leaves the service as new).
    QJsonObject saved() const;
    void restore(const QJsonObject& saved);

private:
    LoopbackHttpResponse sendChallenge(const LoopbackHttpRequest& request);
    LoopbackHttpResponse verify(const LoopbackHttpRequest& request);
    LoopbackHttpResponse refresh(const LoopbackHttpRequest& request);
    QByteArray issueSession();
    QString maskedPhone() const;

    QString m_verificationCode;
    QString m_deviceId;
    QString m_accountId;
    QString m_phone;
    QSet<QString> m_challenges;
    QSet<QByteArray> m_accessTokens;
    QString m_refreshToken;
    bool m_accountCreated = false;
};

} // namespace vantro
