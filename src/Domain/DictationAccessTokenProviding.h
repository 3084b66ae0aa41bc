#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vantro {

// The signed-in account's access token for the cloud realtime service.
class DictationAccessTokenProviding {
public:
    virtual ~DictationAccessTokenProviding() = default;

    // The current access token; errors (an AuthenticationServiceError, as a rule) pass
    // through the session factory unchanged.
    virtual QCoro::Task<QString> accessToken() = 0;

    // A fresh token after a server rejected `rejectedToken`. The engine never calls it.
    virtual QCoro::Task<QString> refreshAccessToken(QString rejectedToken) = 0;
};

} // namespace vantro
