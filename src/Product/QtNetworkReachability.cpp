/*
 * Turns QNetworkInformation's reachability changes into a signal sent only on the step from not
 * online to online. Both isAvailable() and the first listener lead to start(), which runs the
 * loader a single time and takes the state it finds as the baseline.
 */
#include "Product/QtNetworkReachability.h"

#include <QMetaMethod>
#include <QNetworkInformation>
#include <QTimer>

namespace vantro {

QtNetworkReachability::QtNetworkReachability(QObject* parent)
    : QtNetworkReachability(&QtNetworkReachability::loadReachabilityBackend, parent)
{
}

QtNetworkReachability::QtNetworkReachability(BackendLoader loader, QObject* parent)
    : NetworkReachability(parent)
    , m_loader(std::move(loader))
{
}

QNetworkInformation* QtNetworkReachability::loadReachabilityBackend()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return nullptr;
    return QNetworkInformation::instance();
}

bool QtNetworkReachability::isAvailable() const
{
    // Loading the backend changes nothing a caller can see but the answer.
    const_cast<QtNetworkReachability*>(this)->start();
    return m_available;
}

void QtNetworkReachability::connectNotify(const QMetaMethod& signal)
{
    if (m_started || m_startQueued
        || signal != QMetaMethod::fromSignal(&NetworkReachability::reachabilityRegained))
        return;
    // Several listeners connecting in the same turn queue one load; if isAvailable() loads first,
    // the queued call finds m_started set and returns.
    m_startQueued = true;
    QTimer::singleShot(0, this, [this] { start(); });
}

void QtNetworkReachability::start()
{
    if (m_started)
        return;
    // Set before the loader runs, so a loader that finds no backend is not asked again.
    m_started = true;
    QNetworkInformation* information = m_loader();
    if (!information)
        return;
    m_available = true;
    m_online = information->reachability() == QNetworkInformation::Reachability::Online;
    connect(information, &QNetworkInformation::reachabilityChanged, this,
        [this](QNetworkInformation::Reachability reachability) {
            const bool online = reachability == QNetworkInformation::Reachability::Online;
            // Online, then Site, then Online announces once, at the second Online; Online reported
            // twice in a row announces nothing.
            const bool regained = online && !m_online;
            m_online = online;
            if (regained)
                Q_EMIT reachabilityRegained();
        });
}

} // namespace vantro
