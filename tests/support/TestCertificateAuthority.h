#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace vantro {

// A certificate authority made at test time, in process, with OpenSSL: a CA key and
// certificate, and a server certificate for 127.0.0.1 and localhost signed by it.
// Nothing else trusts it: a client reaches a loopback TLS server only through
// clientConfiguration(), whose only CA is this one, so certificate checking stays on.
class TestCertificateAuthority {
public:
    // Throws std::runtime_error when OpenSSL cannot produce the keys or certificates.
    TestCertificateAuthority();

    const QSslCertificate& certificate() const { return m_caCertificate; }
    const QSslCertificate& serverCertificate() const { return m_serverCertificate; }
    const QSslKey& serverKey() const { return m_serverKey; }

    // For a loopback server: the server certificate and key, HTTP/1.1 only.
    QSslConfiguration serverConfiguration() const;
    // For the client under test: peer verification on, this CA as the only CA.
    QSslConfiguration clientConfiguration() const;

private:
    QSslCertificate m_caCertificate;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
};

} // namespace vantro
