#include "UI/Billing/LibqrencodeFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibqrencodeFunctions* LibqrencodeFunctions::get()
{
    static LibqrencodeFunctions functions;
    static LazyLibrary library(VANTRO_LIBQRENCODE_FILE);
    const bool usable = library.load([](LazyLibrary& lib) {
        VANTRO_BIND_FUNCTION(lib, functions, QRcode_encodeData);
        VANTRO_BIND_FUNCTION(lib, functions, QRcode_free);
    });
    return usable ? &functions : nullptr;
}

} // namespace vantro
