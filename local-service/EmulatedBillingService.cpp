#include "EmulatedBillingService.h"

#include "ServiceResponses.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vantro {
namespace {

using namespace ServiceResponses;

const QString productId = QStringLiteral("vantro-monthly-cloud-10h");
constexpr qint64 orderLifetimeSeconds = 2 * 60 * 60;
constexpr qint64 membershipDays = 30;

LoopbackHttpResponse invalid(int status = 400)
{
    return json(status, error("BILLING_INVALID_REQUEST", QStringLiteral("会员请求格式无效")), true);
}

LoopbackHttpResponse conflict(const char* code, const QString& message)
{
    return json(409, error(code, message), true);
}

// The body of a request that must be exactly `expected`, as a JSON object.
bool bodyIs(const LoopbackHttpRequest& request, const QJsonObject& expected)
{
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parsed);
    return parsed.error == QJsonParseError::NoError && document.isObject() && document.object() == expected;
}

// A payment link of the form the payment provider issues, never the same twice.
QString paymentLink()
{
    return QStringLiteral("weixin://wxpay/bizpayurl?pr=") + identifier().left(12).toLower();
}

} // namespace

LoopbackHttpResponse EmulatedBillingService::respond(const LoopbackHttpRequest& request)
{
    static const QRegularExpression orderPath(QStringLiteral("^/v1/billing/orders/([^/]+)(/recover)?$"));
    const QString path = request.path();
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (get && path == u"/v1/billing/status")
        return json(200, status(), true);
    if (get && path == u"/v1/billing/offer") {
        return json(200,
            { { QStringLiteral("productId"), productId },
                { QStringLiteral("displayName"), QStringLiteral("月度会员") },
                { QStringLiteral("amountFen"), priceFen },
                { QStringLiteral("currency"), QStringLiteral("CNY") },
                { QStringLiteral("includedDurationMs"), membershipDurationMs },
                { QStringLiteral("purchasable"), true } },
            true);
    }
    if (post && path == u"/v1/billing/orders")
        return create(request);
    if (get && path == u"/v1/billing/orders/current") {
        if (const Order* pending = newestPending())
            return json(200, wire(*pending), true);
        LoopbackHttpResponse none = LoopbackHttpResponse::status(204);
        none.header("Cache-Control", "no-store");
        return none;
    }
    const QRegularExpressionMatch named = orderPath.match(path);
    if (named.hasMatch()) {
        const QString orderId = named.captured(1);
        if (named.hasCaptured(2))
            return post ? recover(request, orderId) : LoopbackHttpResponse::status(404);
        if (!get)
            return LoopbackHttpResponse::status(404);
        const Order* order = find(orderId);
        return order ? json(200, wire(*order), true) : invalid(404);
    }
    return LoopbackHttpResponse::status(404);
}

LoopbackHttpResponse EmulatedBillingService::create(const LoopbackHttpRequest& request)
{
    const QString key = QString::fromLatin1(request.header("Idempotency-Key"));
    if (key.isEmpty() || !bodyIs(request, { { QStringLiteral("productId"), productId } }))
        return invalid();
    // The same request again (a retry after a lost answer) gets the same order.
    for (const Order& order : m_orders) {
        if (order.idempotencyKey == key)
            return json(201, wire(order), true);
    }
    if (m_membershipSince)
        return conflict("BILLING_MEMBERSHIP_ACTIVE", QStringLiteral("会员已生效"));
    if (newestPending())
        return conflict("BILLING_ORDER_PENDING", QStringLiteral("已有待支付的订单"));
    Order order;
    order.id = identifier();
    order.idempotencyKey = key;
    order.codeUrl = paymentLink();
    order.createdAt = QDateTime::currentDateTimeUtc();
    order.expiresAt = order.createdAt.addSecs(orderLifetimeSeconds);
    m_orders.append(order);
    return json(201, wire(order), true);
}

LoopbackHttpResponse EmulatedBillingService::recover(
    const LoopbackHttpRequest& request, const QString& orderId)
{
    if (request.header("Idempotency-Key").isEmpty() || !bodyIs(request, {}))
        return invalid();
    Order* order = find(orderId);
    if (!order)
        return invalid(404);
    // A pending order gets a new link; a paid or expired one has none, as its state says.
    if (stateOf(*order) == u"pending")
        order->codeUrl = paymentLink();
    return json(200, wire(*order), true);
}

QString EmulatedBillingService::markPaid(const QString& orderId)
{
    Order* order = nullptr;
    if (orderId.isEmpty()) {
        if (const Order* pending = newestPending())
            order = find(pending->id);
    } else {
        order = find(orderId);
    }
    if (!order || stateOf(*order) != u"pending")
        return {};
    order->paidAt = QDateTime::currentDateTimeUtc();
    m_membershipSince = order->paidAt;
    return order->id;
}

QJsonArray EmulatedBillingService::orders() const
{
    QJsonArray all;
    for (const Order& order : m_orders)
        all.append(wire(order));
    return all;
}

namespace {

QJsonValue savedInstant(const std::optional<QDateTime>& when)
{
    return when ? QJsonValue(when->toString(Qt::ISODateWithMs)) : QJsonValue();
}

std::optional<QDateTime> restoredInstant(const QJsonValue& value)
{
    const QDateTime when = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return when.isValid() ? std::optional<QDateTime>(when.toUTC()) : std::nullopt;
}

} // namespace

QJsonObject EmulatedBillingService::saved() const
{
    QJsonArray orders;
    for (const Order& order : m_orders) {
        orders.append(QJsonObject { { QStringLiteral("id"), order.id },
            { QStringLiteral("idempotencyKey"), order.idempotencyKey },
            { QStringLiteral("codeUrl"), order.codeUrl },
            { QStringLiteral("createdAt"), savedInstant(order.createdAt) },
            { QStringLiteral("expiresAt"), savedInstant(order.expiresAt) },
            { QStringLiteral("paidAt"), savedInstant(order.paidAt) } });
    }
    return { { QStringLiteral("orders"), orders },
        { QStringLiteral("membershipSince"), savedInstant(m_membershipSince) } };
}

void EmulatedBillingService::restore(const QJsonObject& saved)
{
    QList<Order> orders;
    for (const QJsonValue& value : saved.value(QStringLiteral("orders")).toArray()) {
        const QJsonObject record = value.toObject();
        Order order;
        order.id = record.value(QStringLiteral("id")).toString();
        order.idempotencyKey = record.value(QStringLiteral("idempotencyKey")).toString();
        order.codeUrl = record.value(QStringLiteral("codeUrl")).toString();
        const auto created = restoredInstant(record.value(QStringLiteral("createdAt")));
        const auto expires = restoredInstant(record.value(QStringLiteral("expiresAt")));
        if (order.id.isEmpty() || !created || !expires)
            continue;
        order.createdAt = *created;
        order.expiresAt = *expires;
        order.paidAt = restoredInstant(record.value(QStringLiteral("paidAt")));
        orders.append(order);
    }
    m_orders = orders;
    m_membershipSince = restoredInstant(saved.value(QStringLiteral("membershipSince")));
}

QJsonObject EmulatedBillingService::status() const
{
    if (!m_membershipSince) {
        return { { QStringLiteral("kind"), QStringLiteral("trial") },
            { QStringLiteral("status"), QStringLiteral("active") },
            { QStringLiteral("remainingDurationMs"), trialDurationMs },
            { QStringLiteral("purchaseAllowed"), true } };
    }
    return { { QStringLiteral("kind"), QStringLiteral("monthly_membership") },
        { QStringLiteral("status"), QStringLiteral("active") },
        { QStringLiteral("remainingDurationMs"), membershipDurationMs },
        { QStringLiteral("startsAt"), instant(*m_membershipSince) },
        { QStringLiteral("endsAt"), instant(m_membershipSince->addDays(membershipDays)) },
        { QStringLiteral("purchaseAllowed"), false },
        { QStringLiteral("membershipPurchase"),
            QJsonObject { { QStringLiteral("paidAmountFen"), priceFen },
                { QStringLiteral("currency"), QStringLiteral("CNY") } } } };
}

QString EmulatedBillingService::stateOf(const Order& order) const
{
    if (order.paidAt)
        return QStringLiteral("paid");
    return QDateTime::currentDateTimeUtc() < order.expiresAt ? QStringLiteral("pending")
                                                             : QStringLiteral("expired");
}

QJsonObject EmulatedBillingService::wire(const Order& order) const
{
    const QString state = stateOf(order);
    QJsonObject body { { QStringLiteral("orderId"), order.id }, { QStringLiteral("status"), state },
        { QStringLiteral("amountFen"), priceFen }, { QStringLiteral("currency"), QStringLiteral("CNY") },
        { QStringLiteral("createdAt"), instant(order.createdAt) },
        { QStringLiteral("expiresAt"), instant(order.expiresAt) },
        { QStringLiteral("serverTime"), instant(QDateTime::currentDateTimeUtc()) } };
    if (state == u"pending")
        body.insert(QStringLiteral("codeUrl"), order.codeUrl);
    if (order.paidAt) {
        body.insert(QStringLiteral("paidAt"), instant(*order.paidAt));
        body.insert(QStringLiteral("paidAmountFen"), priceFen);
    }
    return body;
}

EmulatedBillingService::Order* EmulatedBillingService::find(const QString& orderId)
{
    for (Order& order : m_orders) {
        if (order.id == orderId)
            return &order;
    }
    return nullptr;
}

const EmulatedBillingService::Order* EmulatedBillingService::newestPending() const
{
    for (auto it = m_orders.crbegin(); it != m_orders.crend(); ++it) {
        if (stateOf(*it) == u"pending")
            return &*it;
    }
    return nullptr;
}

} // namespace vantro
