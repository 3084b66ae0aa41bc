#pragma once

#include <QSslConfiguration>

namespace vantro::test {

// Makes a configuration the process's default TLS configuration for the life of the object and
// puts the previous default back afterwards, so one test's trusted authority does not leak into
// the next.
class ScopedDefaultTLSConfiguration {
public:
    explicit ScopedDefaultTLSConfiguration(const QSslConfiguration& configuration)
        : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~ScopedDefaultTLSConfiguration() { QSslConfiguration::setDefaultConfiguration(m_saved); }

    ScopedDefaultTLSConfiguration(const ScopedDefaultTLSConfiguration&) = delete;
    ScopedDefaultTLSConfiguration& operator=(const ScopedDefaultTLSConfiguration&) = delete;

private:
    QSslConfiguration m_saved;
};

} // namespace vantro::test
