#pragma once

namespace vantro {

// Why the global shortcut could not be registered: the combination is taken by another
// client, monitoring is not possible now, or the shortcut is of a kind the monitor refuses
// (the right Option key).
enum class ShortcutRegistrationFailure {
    // Another client already holds the key combination.
    conflict,
    // The shortcut cannot be monitored now: no X11 connection, no readable keyboard that
    // reports the Fn key, or the server refused the grab for another reason.
    unavailable,
    // This kind of key cannot be monitored (the right Option key, or a key handed to a
    // registrar that does not handle it).
    unsupported,
};

const char* debugName(ShortcutRegistrationFailure failure);

} // namespace vantro
