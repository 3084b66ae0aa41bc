/*
 * Passes refreshes and clearing on to the billing coordinator, and funnels its change signals into
 * a single handler through connections tied to m_observer.
 */
#include "App/BillingCoordinatorControl.h"

#include "Billing/BillingCoordinator.h"

#include <QPointer>

namespace vantro {

BillingCoordinatorControl::BillingCoordinatorControl(std::shared_ptr<BillingCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
{
}

BillingCoordinatorControl::~BillingCoordinatorControl() = default;

QCoro::Task<> BillingCoordinatorControl::refresh()
{
    const QPointer<BillingCoordinator> coordinator(m_coordinator.get());
    co_await coordinator->refresh();
}

QCoro::Task<> BillingCoordinatorControl::refreshMembershipContext()
{
    const QPointer<BillingCoordinator> coordinator(m_coordinator.get());
    co_await coordinator->refreshMembershipContext();
}

QCoro::Task<> BillingCoordinatorControl::refreshUsage()
{
    const QPointer<BillingCoordinator> coordinator(m_coordinator.get());
    co_await coordinator->refreshUsage();
}

void BillingCoordinatorControl::clearSensitiveState()
{
    m_coordinator->clearSensitiveState();
}

void BillingCoordinatorControl::setChangeHandler(std::function<void()> handler)
{
    // Drops what an earlier call connected, so a new handler replaces the old one instead of
    // running beside it. Naming m_observer as the receiver leaves other listeners of the
    // coordinator connected.
    QObject::disconnect(m_coordinator.get(), nullptr, &m_observer, nullptr);
    // An empty handler just unsubscribes.
    if (!handler)
        return;
    // The braced list needs one element type, so a signal added here must have the same signature
    // as the others.
    for (const auto signal : { &BillingCoordinator::offerChanged, &BillingCoordinator::statusChanged,
             &BillingCoordinator::orderChanged, &BillingCoordinator::paymentStateChanged,
             &BillingCoordinator::isRefreshingChanged, &BillingCoordinator::offerErrorChanged,
             &BillingCoordinator::statusErrorChanged, &BillingCoordinator::operationErrorChanged,
             &BillingCoordinator::orderSynchronizationErrorChanged,
             &BillingCoordinator::isPaymentPresentedChanged,
             &BillingCoordinator::backgroundFollowUpUntilChanged }) {
        // Each connection keeps its own copy of the handler, which runs once per signal: an update
        // that emits three of these calls it three times. With m_observer as context, the
        // connections end with this object even if the coordinator lives on.
        QObject::connect(m_coordinator.get(), signal, &m_observer, handler);
    }
}

} // namespace vantro
