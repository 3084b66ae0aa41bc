#pragma once

#include "Platform/Keyboard/ShortcutRegistrationFailure.h"

#include <optional>

namespace vantro {

// The outcome of replacing the dictation shortcut.
class ShortcutUpdateResult {
public:
    enum class Kind {
        // A system hot-key registration failed; the change did not take effect.
        failed,
        // The new shortcut is registered and stored.
        updated,
        // Storing the new shortcut failed; the previous shortcut stays in force.
        saveFailed,
    };

    static ShortcutUpdateResult failed(ShortcutRegistrationFailure failure)
    {
        return { Kind::failed, failure };
    }
    static ShortcutUpdateResult updated() { return { Kind::updated, std::nullopt }; }
    static ShortcutUpdateResult saveFailed() { return { Kind::saveFailed, std::nullopt }; }

    Kind kind() const { return m_kind; }
    // The registration failure of a `failed` result.
    std::optional<ShortcutRegistrationFailure> failure() const { return m_failure; }

    friend bool operator==(const ShortcutUpdateResult&, const ShortcutUpdateResult&) = default;

private:
    ShortcutUpdateResult(Kind kind, std::optional<ShortcutRegistrationFailure> failure)
        : m_kind(kind)
        , m_failure(failure)
    {
    }

    Kind m_kind;
    std::optional<ShortcutRegistrationFailure> m_failure;
};

} // namespace vantro
