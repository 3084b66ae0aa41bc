#pragma once

#include <QUrl>

namespace vantro {

class PlaintextLoopbackPermit;

// Which addresses a network client may reach: "https" and "wss" for any host, and nothing
// unencrypted. The product can make only that policy. The one other form, which also lets
// "http" and "ws" reach exactly 127.0.0.1 so tests can watch the bytes on the wire, is made
// by PlaintextLoopbackPermit: that class is declared here but defined only in the test
// support library, which no product target links, so a release binary has no path to a
// plaintext address while every build compiles the same code.
class TransportSecurityPolicy {
public:
    enum class Protocol { http, webSocket };

    static TransportSecurityPolicy encryptedOnly() { return TransportSecurityPolicy(false); }

    // Whether `url` may be reached over `protocol`: its scheme (compared case-insensitively)
    // is the encrypted one of the protocol, or, when this policy admits it, the plaintext
    // one with the host exactly 127.0.0.1. An invalid address is never permitted.
    bool permits(const QUrl& url, Protocol protocol) const;

    bool admitsPlaintextLoopback() const { return m_admitsPlaintextLoopback; }

    friend bool operator==(const TransportSecurityPolicy&, const TransportSecurityPolicy&) = default;

private:
    friend class PlaintextLoopbackPermit;
    explicit TransportSecurityPolicy(bool admitsPlaintextLoopback)
        : m_admitsPlaintextLoopback(admitsPlaintextLoopback)
    {
    }

    bool m_admitsPlaintextLoopback;
};

} // namespace vantro
