#pragma once

namespace vantro {

// Why the global shortcut could not be registered: the combination is taken by another
// client, monitoring is not possible now, or the shortcut is of a kind the monitor refuses
// (the right Option key).
enum class ShortcutRegistrationFailure {
    conflict,
    unavailable,
    unsupported,
};

} // namespace vantro
