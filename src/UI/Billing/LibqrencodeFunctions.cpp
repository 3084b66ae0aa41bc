/*
 * Binds two libqrencode functions into one table: the encoder, and the function that must release
 * each code the encoder hands back.
 */
#include "UI/Billing/LibqrencodeFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibqrencodeFunctions* LibqrencodeFunctions::get()
{
    return lazyFunctionTable<LibqrencodeFunctions>(
        VANTRO_LIBQRENCODE_FILE, [](LazyLibrary& lib, LibqrencodeFunctions& functions) {
            VANTRO_BIND_FUNCTION(lib, functions, QRcode_encodeData);
            VANTRO_BIND_FUNCTION(lib, functions, QRcode_free);
        });
}

} // namespace vantro
