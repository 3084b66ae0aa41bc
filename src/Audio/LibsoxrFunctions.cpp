/*
 * Fills the table of libsoxr entry points through lazyFunctionTable, with a callback that binds
 * each function.
 */
#include "Audio/LibsoxrFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibsoxrFunctions* LibsoxrFunctions::get()
{
    return lazyFunctionTable<LibsoxrFunctions>(
        VANTRO_LIBSOXR_FILE, [](LazyLibrary& lib, LibsoxrFunctions& functions) {
            // Each pointer in the struct needs a line here; one left out would keep its nullptr
            // default.
            VANTRO_BIND_FUNCTION(lib, functions, soxr_create);
            VANTRO_BIND_FUNCTION(lib, functions, soxr_delete);
            VANTRO_BIND_FUNCTION(lib, functions, soxr_io_spec);
            VANTRO_BIND_FUNCTION(lib, functions, soxr_process);
            VANTRO_BIND_FUNCTION(lib, functions, soxr_quality_spec);
            VANTRO_BIND_FUNCTION(lib, functions, soxr_runtime_spec);
        });
}

} // namespace vantro
