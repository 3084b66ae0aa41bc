/*
 * Fills the empty cache on first use and returns a reference into this object.
 */
#include "API/DeferredTLSConfiguration.h"

namespace vantro {

const QSslConfiguration& DeferredTLSConfiguration::configuration() const
{
    if (!m_configuration)
        m_configuration = QSslConfiguration::defaultConfiguration();
    return *m_configuration;
}

} // namespace vantro
