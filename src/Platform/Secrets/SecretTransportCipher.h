#pragma once

#include <QByteArray>

#include <optional>

namespace vantro {

// The encryption the Secret Service offers for secrets on the bus,
// "dh-ietf1024-sha256-aes128-cbc-pkcs7": a Diffie-Hellman exchange in the 1024-bit MODP group
// of RFC 2409, HKDF-SHA256 of the shared value (no salt, no info) for a 128-bit key, and
// AES-128-CBC with PKCS #7 padding, the initialisation vector travelling as the secret's
// parameters. A process that monitors the session bus sees only ciphertext.
//
// One cipher per session: publicKey() goes with OpenSession, agree() takes the service's
// answer, then seal() and open() work with the agreed key. The private exponent and the key
// are zeroed when the cipher goes. Built on libgcrypt, which the process maps anyway
// (D-Bus's library brings it).
class SecretTransportCipher {
public:
    SecretTransportCipher();
    ~SecretTransportCipher();

    SecretTransportCipher(const SecretTransportCipher&) = delete;
    SecretTransportCipher& operator=(const SecretTransportCipher&) = delete;

    static const char* algorithm() { return "dh-ietf1024-sha256-aes128-cbc-pkcs7"; }

    // Our public value, big-endian without leading zeros.
    QByteArray publicKey() const { return m_publicKey; }

    // Derives the key from the peer's public value. False for a value outside 2 … p − 2,
    // which would make the shared value guessable.
    bool agree(const QByteArray& peerPublicKey);
    bool isAgreed() const { return m_agreed; }

    struct Sealed {
        QByteArray parameters; // the initialisation vector
        QByteArray value;
    };
    // Only once agreed.
    Sealed seal(const QByteArray& plain) const;
    // None when the parameters, the length or the padding are not what seal() makes.
    std::optional<QByteArray> open(const QByteArray& parameters, const QByteArray& value) const;

private:
    QByteArray m_privateKey;
    QByteArray m_publicKey;
    QByteArray m_key;
    bool m_agreed = false;
};

} // namespace vantro
