/*
 * Answers the account and billing requests of the emulated cloud service from state held in
 * memory. A request enters through respond(), where a scripted fault wins, then come the sign-in
 * and refresh operations, then the bearer token check, and last the operations that need a
 * session. Signing in takes two calls in order: the first stores the phone number and hands out a
 * challenge, the second trades that challenge and the verification code for a session. Open
 * challenges, access tokens and the current refresh token are the state these steps share; logout
 * clears both kinds of token.
 */
#include "EmulatedAccountService.h"

#include "EmulatorFaultScript.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

namespace vantro {
namespace {

// Callers set noStore for billing paths and for the account context, so that no cache keeps those
// answers.
LoopbackHttpResponse json(int status, const QJsonObject& body, bool noStore = false)
{
    LoopbackHttpResponse response = LoopbackHttpResponse::status(status);
    response.header("Content-Type", "application/json; charset=utf-8");
    if (noStore)
        response.header("Cache-Control", "no-store");
    response.body(QJsonDocument(body).toJson(QJsonDocument::Compact));
    return response;
}

QJsonObject error(const char* code, const QString& message)
{
    return { { QStringLiteral("code"), QLatin1String(code) }, { QStringLiteral("message"), message } };
}

// Decides two things for a path: whether its JSON errors carry no-store, and which of the two 503
// bodies is sent. "/v1/billing/offer" counts, "/v1/auth/me" does not.
bool isUsagePath(const QString& path)
{
    return path.startsWith(QLatin1String("/v1/billing/"));
}

// The documented error body of `status` for the operation at `path`.
LoopbackHttpResponse scriptedError(const QString& path, int status)
{
    const bool usage = isUsagePath(path);
    switch (status) {
    case 401:
        return json(status, error("SESSION_EXPIRED", QStringLiteral("会话已过期")), usage);
    case 403:
        return json(status, error("ACCOUNT_DISABLED", QStringLiteral("账户当前不可用")), usage);
    case 429: {
        // The delay goes out twice, as a number in the body and as text in the header, so the two
        // must be changed together.
        QJsonObject body = error("TOO_MANY_REQUESTS", QStringLiteral("请求过于频繁，请稍后重试"));
        body.insert(QStringLiteral("retryAfterSeconds"), 30);
        LoopbackHttpResponse response = json(status, body, usage);
        response.header("Retry-After", "30");
        return response;
    }
    case 503:
        if (usage)
            return json(
                status, error("BILLING_SERVICE_UNAVAILABLE", QStringLiteral("会员服务暂时不可用")), true);
        return json(status, error("SERVICE_UNAVAILABLE", QStringLiteral("服务暂时不可用，请稍后再试")));
    default:
        // A scripted status without a case above, such as 500, goes out with no JSON body added.
        return LoopbackHttpResponse::status(status);
    }
}

// A body that is not a JSON object yields an empty object. Its fields then read as missing, so
// each operation refuses it through its ordinary checks instead of needing a parse error path.
QJsonObject bodyOf(const LoopbackHttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Id128 prints the UUID as 32 hex digits without braces or hyphens, so the prefix "access" gives a
// token of 38 characters.
QString token(const char* prefix)
{
    // b64token characters only, as the client insists.
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

// The service's identifier form: 32 characters of Crockford's base-32 alphabet.
QString identifier()
{
    // I, L, O and U are left out, which leaves 32 symbols. bounded(32) gives 0 to 31, so it
    // reaches all of them but never the terminating null.
    static constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    QString id;
    for (int i = 0; i < 32; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]));
    return id;
}

} // namespace

// Both identifiers are drawn once per object, so successive sessions name the same device and
// account, while the session identifier is new each time.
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
    // The scheme is matched with its trailing space and exact case; mid(7) then drops those seven
    // characters and leaves the bare token.
    return authorization.startsWith("Bearer ") && isValidAccessToken(authorization.mid(7));
}

QString EmulatedAccountService::maskedPhone() const
{
    // The last 11 characters drop the country code: "+8613800001234" becomes "13800001234" and is
    // shown as "138****1234".
    const QString digits = m_phone.right(11);
    return digits.left(3) + QStringLiteral("****") + digits.right(4);
}

LoopbackHttpResponse EmulatedAccountService::respond(
    const LoopbackHttpRequest& request, const EmulatorFaultScript& script)
{
    const QString path = request.path();
    // Looked up by path alone, before the method or the token is examined. A scripted failure
    // therefore changes no state: a faulted refresh leaves the old refresh token usable for a
    // retry.
    if (const auto status = script.httpStatus.find(path); status != script.httpStatus.end())
        return scriptedError(path, *status);

    const bool post = request.method == "POST";
    if (post && path == u"/v1/auth/sms/send")
        return sendChallenge(request);
    if (post && path == u"/v1/auth/sms/verify")
        return verify(request);
    if (post && path == u"/v1/auth/refresh")
        return refresh(request);

    // Everything else needs a live access token.
    if (!authorised(request)) {
        // Without a live token, even an unknown path under "/v1/" gets 401 rather than 404,
        // because the token is checked before the path is recognised.
        if (path.startsWith(QLatin1String("/v1/")))
            return json(401, error("AUTH_REQUIRED", QStringLiteral("请先登录")), isUsagePath(path));
        return LoopbackHttpResponse::status(404);
    }
    if (post && path == u"/v1/auth/logout") {
        // Ends every session at once, not just the one whose token was presented, and leaves
        // nothing that refresh() would accept.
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
    if (path == u"/v1/billing/status") {
        return json(200,
            { { QStringLiteral("kind"), QStringLiteral("trial") },
                { QStringLiteral("status"), QStringLiteral("active") },
                { QStringLiteral("remainingDurationMs"), 3'600'000 },
                { QStringLiteral("purchaseAllowed"), true } },
            true);
    }
    if (path == u"/v1/billing/offer") {
        return json(200,
            { { QStringLiteral("productId"), QStringLiteral("vantro-monthly-cloud-10h") },
                { QStringLiteral("displayName"), QStringLiteral("月度会员") },
                { QStringLiteral("amountFen"), 2990 }, { QStringLiteral("currency"), QStringLiteral("CNY") },
                { QStringLiteral("includedDurationMs"), 36'000'000 },
                { QStringLiteral("purchasable"), true } },
            true);
    }
    if (path == u"/v1/billing/orders/current") {
        // Answers that there is no current order. It is built by hand because json() would write a
        // body, which a 204 must not have.
        LoopbackHttpResponse none = LoopbackHttpResponse::status(204);
        none.header("Cache-Control", "no-store");
        return none;
    }
    return LoopbackHttpResponse::status(404);
}

LoopbackHttpResponse EmulatedAccountService::sendChallenge(const LoopbackHttpRequest& request)
{
    // Accepts "+86" and an 11-digit number that starts with 1 and a digit from 3 to 9. The number
    // is checked before it is stored, so a refused one leaves the earlier number in place.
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
    // An unknown challenge and a wrong code get the same refusal. The challenge is not removed
    // here, so the client can try again with the right code.
    if (!m_challenges.contains(challenge)
        || body.value(QStringLiteral("verificationCode")).toString() != m_verificationCode) {
        QJsonObject refusal
            = error("VERIFICATION_CODE_INVALID_OR_EXPIRED", QStringLiteral("验证码无效或已过期"));
        refusal.insert(QStringLiteral("reason"), QStringLiteral("incorrect"));
        refusal.insert(QStringLiteral("attemptsRemaining"), 4);
        return json(400, refusal);
    }
    // A challenge works once: after a successful sign-in, presenting it again is refused.
    m_challenges.remove(challenge);
    // Read before the flag is set, so a sign-in that finds the account already made reports false.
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
    // The empty check matters before sign-in and after logout, when no token is stored: an empty
    // string presented by the client would otherwise compare equal and be given a session.
    if (m_refreshToken.isEmpty() || presented != m_refreshToken)
        return json(401, error("SESSION_EXPIRED", QStringLiteral("会话已过期")));
    return json(200, { { QStringLiteral("session"), QJsonDocument::fromJson(issueSession()).object() } });
}

// Adds an access token and replaces the refresh token. Earlier access tokens stay valid until
// logout, but the refresh token just used is refused from then on. Callers parse the returned JSON
// back to nest it under "session".
QByteArray EmulatedAccountService::issueSession()
{
    const QString access = token("access");
    // Stored as bytes, the form in which authorised() cuts the token out of the header.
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
