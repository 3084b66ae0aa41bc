#pragma once

// libsecret's headers (GIO's) use "signals" as an identifier, which Qt defines as a macro.
#undef signals
#include <libsecret/secret.h>

namespace vantro {

// The libsecret functions the secret store calls, from libsecret loaded on first use (see
// LazyLibrary): the keyring is first read after the first window shows, and libsecret brings
// GIO, GObject and libgcrypt with it. The GObject and GIO functions the store needs come from
// the same handle, whose dependencies they are; GLib's own stay linked (Qt links GLib).
struct LibsecretFunctions {
    decltype(&::secret_attributes_build) secret_attributes_build = nullptr;
    decltype(&::secret_error_get_quark) secret_error_get_quark = nullptr;
    decltype(&::secret_item_delete) secret_item_delete = nullptr;
    decltype(&::secret_item_delete_finish) secret_item_delete_finish = nullptr;
    decltype(&::secret_item_get_attributes) secret_item_get_attributes = nullptr;
    decltype(&::secret_item_get_type) secret_item_get_type = nullptr;
    decltype(&::secret_password_clear_finish) secret_password_clear_finish = nullptr;
    decltype(&::secret_password_clearv) secret_password_clearv = nullptr;
    decltype(&::secret_password_lookup_binary_finish) secret_password_lookup_binary_finish = nullptr;
    decltype(&::secret_password_lookupv) secret_password_lookupv = nullptr;
    decltype(&::secret_password_search_finish) secret_password_search_finish = nullptr;
    decltype(&::secret_password_searchv) secret_password_searchv = nullptr;
    decltype(&::secret_password_store_finish) secret_password_store_finish = nullptr;
    decltype(&::secret_password_storev_binary) secret_password_storev_binary = nullptr;
    decltype(&::secret_value_get) secret_value_get = nullptr;
    decltype(&::secret_value_new) secret_value_new = nullptr;
    decltype(&::secret_value_unref) secret_value_unref = nullptr;
    // GObject (g_object_ref is also a macro: call it as (table.g_object_ref)(object)).
    decltype(&::g_object_ref) g_object_ref = nullptr;
    decltype(&::g_object_unref) g_object_unref = nullptr;
    decltype(&::g_type_check_instance_is_a) g_type_check_instance_is_a = nullptr;
    // GIO: the domains of the errors a D-Bus call reports.
    decltype(&::g_dbus_error_quark) g_dbus_error_quark = nullptr;
    decltype(&::g_io_error_quark) g_io_error_quark = nullptr;

    // The bound functions, or nullptr when libsecret or one of them is missing. Loads
    // libsecret the first time; safe from any thread.
    static const LibsecretFunctions* get();
};

// The bound functions, for code that runs only once get() has answered them.
inline const LibsecretFunctions& libsecret()
{
    return *LibsecretFunctions::get();
}

} // namespace vantro
