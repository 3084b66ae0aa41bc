/*
 * Verifies an Ed25519 signature through libcrypto's EVP functions, treating wrong sizes, a missing
 * library and any failed call alike as an invalid signature.
 */
#include "Updates/SoftwareUpdateSignature.h"

#include "Updates/LibcryptoFunctions.h"

#include <memory>

namespace vantro {

bool SoftwareUpdateSignature::verify(
    const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    // Without libcrypto nothing can be verified, and nothing unverified is installed.
    const LibcryptoFunctions* const crypto = LibcryptoFunctions::get();
    if (crypto == nullptr)
        return false;
    // The key is declared before the context, so the context, which uses it, is freed first on
    // every way out.
    const std::unique_ptr<EVP_PKEY, decltype(crypto->EVP_PKEY_free)> key(
        crypto->EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char*>(publicKey.constData()),
            static_cast<size_t>(publicKey.size())),
        crypto->EVP_PKEY_free);
    if (!key)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(crypto->EVP_MD_CTX_free)> context(
        crypto->EVP_MD_CTX_new(), crypto->EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing and EVP accepts no
    // separate digest for it.
    if (!context || crypto->EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature. Errors can be negative, which would turn into true without
    // the comparison.
    return crypto->EVP_DigestVerify(context.get(),
               reinterpret_cast<const unsigned char*>(signature.constData()),
               static_cast<size_t>(signature.size()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<size_t>(message.size()))
        == 1;
}

} // namespace vantro
