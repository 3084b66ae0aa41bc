#pragma once

#include <openssl/evp.h>

namespace vantro {

// The libcrypto functions the update's signature check calls, from libcrypto loaded on first
// use (see LazyLibrary): only an update needs them.
struct LibcryptoFunctions {
    decltype(&::EVP_PKEY_new_raw_public_key) EVP_PKEY_new_raw_public_key = nullptr;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify = nullptr;

    // The bound functions, or nullptr when libcrypto or one of them is missing.
    static const LibcryptoFunctions* get();
};

} // namespace vantro
