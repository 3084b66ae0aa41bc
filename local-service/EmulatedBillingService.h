#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

namespace vantro {

// The billing half of the local service, for the one signed-in account: the offer, the
// account's allowance, and payment orders (create, read, the current one, recover the
// payment code). Nobody pays a local order: markPaid() (the control interface) stands in for
// the payment provider's notice, after which the account holds an active monthly membership.
//
// Orders are pending for two hours, then expired; a pending order carries its payment code
// URL (a "weixin://" link the payment view shows as a QR code). Orders and the membership
// outlive a restart of the service through saved()/restore().
class EmulatedBillingService {
public:
    static constexpr qint64 priceFen = 2990;
    static constexpr qint64 trialDurationMs = 3'600'000;
    static constexpr qint64 membershipDurationMs = 36'000'000;

    // Answers a billing request of a signed-in account.
    LoopbackHttpResponse respond(const LoopbackHttpRequest& request);

    // Marks the order `orderId` paid (empty: the newest pending order); the id of the order
    // paid, or empty when there is no such pending order.
    QString markPaid(const QString& orderId);
    // Every order, oldest first, as the API writes it.
    QJsonArray orders() const;

    // The orders and the membership, to be kept; restore() takes them back.
    QJsonObject saved() const;
    void restore(const QJsonObject& saved);

private:
    struct Order {
        QString id;
        QString idempotencyKey;
        QString codeUrl;
        QDateTime createdAt;
        QDateTime expiresAt;
        std::optional<QDateTime> paidAt;
    };

    LoopbackHttpResponse create(const LoopbackHttpRequest& request);
    LoopbackHttpResponse recover(const LoopbackHttpRequest& request, const QString& orderId);
    QJsonObject status() const;
    QJsonObject wire(const Order& order) const;
    QString stateOf(const Order& order) const;
    Order* find(const QString& orderId);
    const Order* newestPending() const;

    QList<Order> m_orders;
    std::optional<QDateTime> m_membershipSince;
};

} // namespace vantro
