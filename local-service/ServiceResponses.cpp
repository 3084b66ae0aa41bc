/*
 * Builds the JSON bodies, headers and text forms that the service's answers share. Scripted
 * failures choose a body by status and kind of path, then go through the same JSON builder as
 * other answers. Text is in UTF-8, and billing answers with a body forbid caching.
 */
#include "ServiceResponses.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace vantro::ServiceResponses {

LoopbackHttpResponse json(int status, const QJsonObject& body, bool noStore)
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

bool isBillingPath(const QString& path)
{
    return path.startsWith(QLatin1String("/v1/billing/"));
}

LoopbackHttpResponse scriptedError(const QString& path, int status)
{
    // A path is never both billing and report, so the order of these checks within a case does not
    // matter.
    const bool billing = isBillingPath(path);
    const bool report = path == u"/v1/diagnostic-reports";
    switch (status) {
    case 400:
        if (report)
            return json(status, error("DIAGNOSTIC_INVALID", QStringLiteral("诊断信息格式无效")));
        if (billing)
            return json(status, error("BILLING_INVALID_REQUEST", QStringLiteral("会员请求格式无效")), true);
        // Outside billing and reports a 400 has no body, so a client must cope with the status
        // alone.
        return LoopbackHttpResponse::status(status);
    case 401:
        // The billing flag serves as noStore: a 401 under "/v1/billing/" gets the no-store header,
        // one elsewhere does not.
        return json(status, error("SESSION_EXPIRED", QStringLiteral("会话已过期")), billing);
    case 403:
        return json(status, error("ACCOUNT_DISABLED", QStringLiteral("账户当前不可用")), billing);
    case 429: {
        QJsonObject body = report ? error("TOO_MANY_REQUESTS", QStringLiteral("问题发送过于频繁，请稍后重试"))
                                  : error("TOO_MANY_REQUESTS", QStringLiteral("请求过于频繁，请稍后重试"));
        // The wait is told twice, as a number here and as text in the header below; change both
        // together.
        body.insert(QStringLiteral("retryAfterSeconds"), 30);
        LoopbackHttpResponse response = json(status, body, billing);
        response.header("Retry-After", "30");
        return response;
    }
    case 503:
        if (report)
            return json(status, error("SERVICE_UNAVAILABLE", QStringLiteral("问题暂时无法发送，请稍后重试")));
        if (billing)
            return json(
                status, error("BILLING_SERVICE_UNAVAILABLE", QStringLiteral("会员服务暂时不可用")), true);
        return json(status, error("SERVICE_UNAVAILABLE", QStringLiteral("服务暂时不可用，请稍后再试")));
    default:
        return LoopbackHttpResponse::status(status);
    }
}

QString instant(const QDateTime& when)
{
    // The "Z" is literal text in the format, so the conversion to UTC must come first: 08:00 at
    // +08:00 becomes "00:00:00.000Z".
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString identifier()
{
    static constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    QString id;
    // bounded(32) gives 0 to 31, which covers the alphabet without reaching its closing null. Each
    // character carries 5 bits, 160 in all; no check for duplicates is made.
    for (int i = 0; i < 32; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]));
    return id;
}

} // namespace vantro::ServiceResponses
