#pragma once

#include <QString>

#include <optional>

namespace vantro {

// Which focused objects must never receive dictated text, and which of our own fields may.
namespace AccessibilityPolicy {

// Role and subrole joined by a space, lower-cased, containing "secure" or "password".
bool isSecure(const std::optional<QString>& role, const std::optional<QString>& subrole);

} // namespace AccessibilityPolicy

namespace OwnProcessTargetPolicy {

// Only the two term fields of our dictionary entry editor, as plain text fields.
bool allowsTarget(const std::optional<QString>& identifier, const std::optional<QString>& role,
    const std::optional<QString>& subrole);

} // namespace OwnProcessTargetPolicy

// Window classes of common terminal emulators, where Control+V is not a paste.
bool isTerminalWindowClass(const QString& windowClass);

} // namespace vantro
