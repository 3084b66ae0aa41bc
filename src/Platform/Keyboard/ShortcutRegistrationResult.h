#pragma once

#include "Platform/Keyboard/ShortcutRegistrationFailure.h"

#include <optional>

namespace vantro {

// The outcome of every start of a shortcut monitor or registrar.
class ShortcutRegistrationResult {
public:
    static ShortcutRegistrationResult registered() { return ShortcutRegistrationResult(std::nullopt); }
    static ShortcutRegistrationResult failed(ShortcutRegistrationFailure failure)
    {
        return ShortcutRegistrationResult(failure);
    }

    bool isRegistered() const { return !m_failure; }
    // The failure of a failed start; none when registered.
    std::optional<ShortcutRegistrationFailure> failure() const { return m_failure; }

    friend bool operator==(const ShortcutRegistrationResult&, const ShortcutRegistrationResult&) = default;

private:
    explicit ShortcutRegistrationResult(std::optional<ShortcutRegistrationFailure> failure)
        : m_failure(failure)
    {
    }

    std::optional<ShortcutRegistrationFailure> m_failure;
};

} // namespace vantro
