#include "EmulatedAccountService.h"

#include "ServiceResponses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace vantro {
namespace {

using namespace ServiceResponses;

QJsonObject bodyOf(const LoopbackHttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QString token(const char* prefix)
{
    // b64token characters only, as the client insists.
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

EmulatedAccountService::EmulatedAccountService(QString verificationCode)
    : m_verificationCode(std::move(verificationCode))
    , m_deviceId(identifier())
    , m_accountId(identifier())
{
}

bool EmulatedAccountService::isValidAccessToken(const QByteArray& token) const
{
    return m_accessTokens.contains(token);
}

bool EmulatedAccountService::authorised(const LoopbackHttpRequest& request) const
{
    const QByteArray authorization = request.header("Authorization");
    return authorization.startsWith("Bearer ") && isValidAccessToken(authorization.mid(7));
}

QString EmulatedAccountService::maskedPhone() const
{
    const QString digits = m_phone.right(11);
    return digits.left(3) + QStringLiteral("****") + digits.right(4);
}

LoopbackHttpResponse EmulatedAccountService::respond(const LoopbackHttpRequest& request)
{
    const QString path = request.path();
    const bool post = request.method == "POST";
    if (post && path == u"/v1/auth/sms/send")
        return sendChallenge(request);
    if (post && path == u"/v1/auth/sms/verify")
        return verify(request);
    if (post && path == u"/v1/auth/refresh")
        return refresh(request);

    // Everything else needs a live access token.
    if (!authorised(request))
        return json(401, error("AUTH_REQUIRED", QStringLiteral("请先登录")));
    if (post && path == u"/v1/auth/logout") {
        m_accessTokens.clear();
        m_refreshToken.clear();
        return LoopbackHttpResponse::status(204);
    }
    if (request.method != "GET")
        return LoopbackHttpResponse::status(404);
    if (path == u"/v1/auth/me")
        return json(
            200, { { QStringLiteral("maskedPhone"), maskedPhone() }, { QStringLiteral("loggedIn"), true } });
    if (path == u"/v1/auth/account-context")
        return json(200, { { QStringLiteral("accountId"), m_accountId } }, true);
    return LoopbackHttpResponse::status(404);
}

LoopbackHttpResponse EmulatedAccountService::sendChallenge(const LoopbackHttpRequest& request)
{
    static const QRegularExpression mainland(QStringLiteral("^\\+861[3-9][0-9]{9}$"));
    const QString phone = bodyOf(request).value(QStringLiteral("phone")).toString();
    if (!mainland.match(phone).hasMatch())
        return json(400, error("PHONE_INVALID", QStringLiteral("请输入有效的中国大陆手机号")));
    m_phone = phone;
    const QString challenge = identifier();
    m_challenges.insert(challenge);
    return json(200,
        { { QStringLiteral("outcome"), QStringLiteral("accepted") },
            { QStringLiteral("challengeId"), challenge }, { QStringLiteral("expiresInSeconds"), 300 },
            { QStringLiteral("resendAfterSeconds"), 60 } });
}

LoopbackHttpResponse EmulatedAccountService::verify(const LoopbackHttpRequest& request)
{
    const QJsonObject body = bodyOf(request);
    const QString challenge = body.value(QStringLiteral("challengeId")).toString();
    if (!m_challenges.contains(challenge)
        || body.value(QStringLiteral("verificationCode")).toString() != m_verificationCode) {
        QJsonObject refusal
            = error("VERIFICATION_CODE_INVALID_OR_EXPIRED", QStringLiteral("验证码无效或已过期"));
        refusal.insert(QStringLiteral("reason"), QStringLiteral("incorrect"));
        refusal.insert(QStringLiteral("attemptsRemaining"), 4);
        return json(400, refusal);
    }
    m_challenges.remove(challenge);
    const bool created = !m_accountCreated;
    m_accountCreated = true;
    QJsonObject success {
        { QStringLiteral("accountCreated"), created },
        { QStringLiteral("account"),
            QJsonObject {
                { QStringLiteral("maskedPhone"), maskedPhone() }, { QStringLiteral("loggedIn"), true } } },
    };
    success.insert(QStringLiteral("session"), QJsonDocument::fromJson(issueSession()).object());
    return json(200, success);
}

LoopbackHttpResponse EmulatedAccountService::refresh(const LoopbackHttpRequest& request)
{
    const QJsonObject body = bodyOf(request);
    if (!body.value(QStringLiteral("refreshToken")).isString()
        || !body.value(QStringLiteral("refreshRequestId")).isString())
        return json(400, error("INVALID_REQUEST", QStringLiteral("请求格式无效")));
    const QString presented = body.value(QStringLiteral("refreshToken")).toString();
    if (m_refreshToken.isEmpty() || presented != m_refreshToken)
        return json(401, error("SESSION_EXPIRED", QStringLiteral("会话已过期")));
    return json(200, { { QStringLiteral("session"), QJsonDocument::fromJson(issueSession()).object() } });
}

QJsonObject EmulatedAccountService::saved() const
{
    QJsonArray accessTokens;
    for (const QByteArray& token : m_accessTokens)
        accessTokens.append(QString::fromLatin1(token));
    return { { QStringLiteral("deviceId"), m_deviceId }, { QStringLiteral("accountId"), m_accountId },
        { QStringLiteral("phone"), m_phone }, { QStringLiteral("accountCreated"), m_accountCreated },
        { QStringLiteral("accessTokens"), accessTokens },
        { QStringLiteral("refreshToken"), m_refreshToken } };
}

void EmulatedAccountService::restore(const QJsonObject& saved)
{
    const QString deviceId = saved.value(QStringLiteral("deviceId")).toString();
    const QString accountId = saved.value(QStringLiteral("accountId")).toString();
    if (deviceId.isEmpty() || accountId.isEmpty())
        return;
    m_deviceId = deviceId;
    m_accountId = accountId;
    m_phone = saved.value(QStringLiteral("phone")).toString();
    m_accountCreated = saved.value(QStringLiteral("accountCreated")).toBool();
    m_refreshToken = saved.value(QStringLiteral("refreshToken")).toString();
    m_accessTokens.clear();
    for (const QJsonValue& token : saved.value(QStringLiteral("accessTokens")).toArray())
        m_accessTokens.insert(token.toString().toLatin1());
}

QByteArray EmulatedAccountService::issueSession()
{
    const QString access = token("access");
    m_accessTokens.insert(access.toLatin1());
    m_refreshToken = token("refresh");
    const QJsonObject session {
        { QStringLiteral("access"),
            QJsonObject { { QStringLiteral("accessToken"), access },
                { QStringLiteral("accessExpiresInSeconds"), 900 }, { QStringLiteral("deviceId"), m_deviceId },
                { QStringLiteral("sessionId"), identifier() } } },
        { QStringLiteral("refresh"),
            QJsonObject { { QStringLiteral("refreshToken"), m_refreshToken },
                { QStringLiteral("refreshSlidingExpiresInSeconds"), 2'592'000 } } },
    };
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

} // namespace vantro
