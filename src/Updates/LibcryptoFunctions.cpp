/*
 * Fills the table of six libcrypto functions through lazyFunctionTable, on the same pattern as
 * LibarchiveFunctions.
 */
#include "Updates/LibcryptoFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibcryptoFunctions* LibcryptoFunctions::get()
{
    return lazyFunctionTable<LibcryptoFunctions>(
        VANTRO_LIBCRYPTO_FILE, [](LazyLibrary& lib, LibcryptoFunctions& functions) {
            VANTRO_BIND_FUNCTION(lib, functions, EVP_PKEY_new_raw_public_key);
            VANTRO_BIND_FUNCTION(lib, functions, EVP_PKEY_free);
            VANTRO_BIND_FUNCTION(lib, functions, EVP_MD_CTX_new);
            VANTRO_BIND_FUNCTION(lib, functions, EVP_MD_CTX_free);
            // This call gives the context its key; EVP_DigestVerify then checks a whole message in
            // one call.
            VANTRO_BIND_FUNCTION(lib, functions, EVP_DigestVerifyInit);
            VANTRO_BIND_FUNCTION(lib, functions, EVP_DigestVerify);
        });
}

} // namespace vantro
