#pragma once

#include <QByteArray>

namespace vantro {

// Ed25519 (pure, over the whole message) with OpenSSL: the release archive is trusted only
// when its signature verifies under the build's 32-byte public key.
struct SoftwareUpdateSignature {
    static bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
};

} // namespace vantro
