#pragma once

#include <QSslConfiguration>

#include <optional>

namespace vantro {

// The TLS configuration a client connects with: the one its maker chose (a test's private
// authority), or else the system's default. Reading the system's default loads the TLS library
// and looks through the system's certificate store, which a process that has not yet made a
// connection should not pay for while it starts; so the default is read on the first call of
// configuration(), that is when the first connection is made, and kept from then on. Either
// way the result is what QSslConfiguration::defaultConfiguration() would have given (or the
// chosen one, unchanged); peer verification is the caller's to force. Main thread only.
class DeferredTLSConfiguration {
public:
    // The system's default, read on first use.
    DeferredTLSConfiguration() = default;
    // A chosen configuration, used as it is. Implicit, so a caller may assign its own
    // configuration where this is expected.
    DeferredTLSConfiguration(QSslConfiguration chosen) // NOLINT(google-explicit-constructor)
        : m_configuration(std::move(chosen))
    {
    }

    const QSslConfiguration& configuration() const;

private:
    mutable std::optional<QSslConfiguration> m_configuration;
};

} // namespace vantro
