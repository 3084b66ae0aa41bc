#include "Product/QtNetworkReachability.h"

#include <QNetworkInformation>

namespace vantro {

QtNetworkReachability::QtNetworkReachability(QObject* parent)
    : NetworkReachability(parent)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information)
        return;
    m_available = true;
    m_online = information->reachability() == QNetworkInformation::Reachability::Online;
    connect(information, &QNetworkInformation::reachabilityChanged, this,
        [this](QNetworkInformation::Reachability reachability) {
            const bool online = reachability == QNetworkInformation::Reachability::Online;
            const bool regained = online && !m_online;
            m_online = online;
            if (regained)
                Q_EMIT reachabilityRegained();
        });
}

} // namespace vantro
