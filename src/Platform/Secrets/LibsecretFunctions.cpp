/*
 * Fills the table of libsecret, GObject and GIO entry points that the secret store calls through,
 * binding each one by name from the lazily loaded library. A field of the struct without a line
 * here keeps its nullptr default, so the two lists must change together.
 */
#include "Platform/Secrets/LibsecretFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibsecretFunctions* LibsecretFunctions::get()
{
    return lazyFunctionTable<LibsecretFunctions>(
        VANTRO_LIBSECRET_FILE, [](LazyLibrary& lib, LibsecretFunctions& functions) {
            VANTRO_BIND_FUNCTION(lib, functions, secret_attributes_build);
            // Error domains are quarks obtained at run time, so the store compares against this
            // and the two GIO quark functions below to classify a failure.
            VANTRO_BIND_FUNCTION(lib, functions, secret_error_get_quark);
            VANTRO_BIND_FUNCTION(lib, functions, secret_item_delete);
            VANTRO_BIND_FUNCTION(lib, functions, secret_item_delete_finish);
            VANTRO_BIND_FUNCTION(lib, functions, secret_item_get_attributes);
            VANTRO_BIND_FUNCTION(lib, functions, secret_item_get_type);
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_clear_finish);
            // The "v" forms take the attributes as a hash table, which secret_attributes_build
            // makes.
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_clearv);
            // The binary forms carry a SecretValue with an explicit length, so a secret may
            // contain zero bytes.
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_lookup_binary_finish);
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_lookupv);
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_search_finish);
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_searchv);
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_store_finish);
            VANTRO_BIND_FUNCTION(lib, functions, secret_password_storev_binary);
            VANTRO_BIND_FUNCTION(lib, functions, secret_value_get);
            VANTRO_BIND_FUNCTION(lib, functions, secret_value_new);
            VANTRO_BIND_FUNCTION(lib, functions, secret_value_unref);
            // Found among libsecret's own dependencies (dlsym searches them too).
            VANTRO_BIND_FUNCTION(lib, functions, g_object_ref);
            // Also handed to g_list_free_full as the function that releases each found item.
            VANTRO_BIND_FUNCTION(lib, functions, g_object_unref);
            VANTRO_BIND_FUNCTION(lib, functions, g_type_check_instance_is_a);
            VANTRO_BIND_FUNCTION(lib, functions, g_dbus_error_quark);
            VANTRO_BIND_FUNCTION(lib, functions, g_io_error_quark);
        });
}

} // namespace vantro
