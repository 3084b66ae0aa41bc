/*
 * Supplies canned JSON bodies for the billing endpoints and a token provider whose results and
 * failures a test sets in advance.
 */
#include "BillingServiceTestSupport.h"

namespace vantro::billing_test {

QByteArray offerBody()
{
    return R"({"productId":"vantro-monthly-cloud-10h","displayName":"Monthly","amountFen":2990,"currency":"CNY",)"
           R"("includedDurationMs":36000000,"purchasable":true})";
}

QByteArray statusBody()
{
    return R"({"kind":"trial","status":"active","remainingDurationMs":600000,"purchaseAllowed":true})";
}

// Only a pending order gets a codeUrl and only a paid one gets the payment fields; other states
// get neither. The closing brace comes last so the optional parts fit in.
QByteArray orderBody(const char* id, const char* state)
{
    QByteArray body = QByteArrayLiteral(R"({"orderId":")") + id + R"(","status":")" + state
        + R"(","amountFen":2990,"currency":"CNY",)";
    if (QByteArray(state) == "pending")
        body += R"("codeUrl":"weixin://wxpay/bizpayurl?pr=abc",)";
    body += R"("createdAt":"2026-01-01T00:00:00Z","expiresAt":"2026-01-01T00:15:00.000Z",)"
            R"("serverTime":"2026-01-01T00:00:01Z")";
    if (QByteArray(state) == "paid")
        body += R"(,"paidAt":"2026-01-01T00:01:00Z","paidAmountFen":2990)";
    return body + "}";
}

QByteArray errorBody(const char* code, const char* message)
{
    // Both texts go in unescaped, so a quote or backslash in them would break the JSON.
    return QByteArrayLiteral(R"({"code":")") + code + R"(","message":")" + message + R"("})";
}

QByteArray throttledBody()
{
    return R"({"code":"TOO_MANY_REQUESTS","message":"请求过于频繁，请稍后重试","retryAfterSeconds":5})";
}

QCoro::Task<QString> ScriptedTokenProvider::accessToken()
{
    ++accessCalls;
    if (accessError)
        std::rethrow_exception(accessError);
    co_return QString(current);
}

QCoro::Task<QString> ScriptedTokenProvider::refreshAccessToken(QString rejectedToken)
{
    // Recorded before the error check, so failed refreshes count too. The first successful
    // refresh, with one entry, yields token-2.
    rejected.append(rejectedToken);
    if (refreshError)
        std::rethrow_exception(refreshError);
    current = QStringLiteral("token-%1").arg(rejected.size() + 1);
    co_return QString(current);
}

} // namespace vantro::billing_test
