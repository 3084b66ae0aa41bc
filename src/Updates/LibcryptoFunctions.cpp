#include "Updates/LibcryptoFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibcryptoFunctions* LibcryptoFunctions::get()
{
    static LibcryptoFunctions functions;
    static LazyLibrary library(VANTRO_LIBCRYPTO_FILE);
    const bool usable = library.load([](LazyLibrary& lib) {
        VANTRO_BIND_FUNCTION(lib, functions, EVP_PKEY_new_raw_public_key);
        VANTRO_BIND_FUNCTION(lib, functions, EVP_PKEY_free);
        VANTRO_BIND_FUNCTION(lib, functions, EVP_MD_CTX_new);
        VANTRO_BIND_FUNCTION(lib, functions, EVP_MD_CTX_free);
        VANTRO_BIND_FUNCTION(lib, functions, EVP_DigestVerifyInit);
        VANTRO_BIND_FUNCTION(lib, functions, EVP_DigestVerify);
    });
    return usable ? &functions : nullptr;
}

} // namespace vantro
