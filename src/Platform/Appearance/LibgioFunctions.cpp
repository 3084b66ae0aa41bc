/*
 * Fills the table of GIO function pointers from the library named by VANTRO_LIBGIO_FILE, by
 * handing lazyFunctionTable a callback that binds them by name. GSettingsReduceMotionSource makes
 * its GIO calls through the result, after checking it for null.
 */
#include "Platform/Appearance/LibgioFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibgioFunctions* LibgioFunctions::get()
{
    return lazyFunctionTable<LibgioFunctions>(
        VANTRO_LIBGIO_FILE, [](LazyLibrary& lib, LibgioFunctions& functions) {
            // A function added to the struct needs a line here too: its pointer starts as nullptr
            // and stays so until bound.
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_get_boolean);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_new_full);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_schema_get_key);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_schema_has_key);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_schema_key_get_value_type);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_schema_key_unref);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_schema_source_get_default);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_schema_source_lookup);
            VANTRO_BIND_FUNCTION(lib, functions, g_settings_schema_unref);
            // Found among GIO's own dependencies (dlsym searches them too).
            VANTRO_BIND_FUNCTION(lib, functions, g_object_unref);
        });
}

} // namespace vantro
