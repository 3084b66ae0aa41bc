#pragma once

// GIO's headers use "signals" as an identifier, which Qt defines as a macro.
#undef signals
#include <gio/gio.h>

namespace vantro {

// The GIO functions that read the desktop's settings, from GIO loaded on first use (see
// LazyLibrary): GIO brings GObject, GModule, libmount, libblkid, libselinux and libffi with
// it, and the settings' backend (dconf) loads as a GIO module of its own. g_object_unref comes
// from the same handle, GObject being one of GIO's dependencies; GLib's own functions stay
// linked (Qt links GLib).
struct LibgioFunctions {
    decltype(&::g_settings_get_boolean) g_settings_get_boolean = nullptr;
    decltype(&::g_settings_new_full) g_settings_new_full = nullptr;
    decltype(&::g_settings_schema_get_key) g_settings_schema_get_key = nullptr;
    decltype(&::g_settings_schema_has_key) g_settings_schema_has_key = nullptr;
    decltype(&::g_settings_schema_key_get_value_type) g_settings_schema_key_get_value_type = nullptr;
    decltype(&::g_settings_schema_key_unref) g_settings_schema_key_unref = nullptr;
    decltype(&::g_settings_schema_source_get_default) g_settings_schema_source_get_default = nullptr;
    decltype(&::g_settings_schema_source_lookup) g_settings_schema_source_lookup = nullptr;
    decltype(&::g_settings_schema_unref) g_settings_schema_unref = nullptr;
    // GObject.
    decltype(&::g_object_unref) g_object_unref = nullptr;

    // The bound functions, or nullptr when GIO or one of them is missing. Loads GIO the first
    // time; safe from any thread.
    static const LibgioFunctions* get();
};

} // namespace vantro
