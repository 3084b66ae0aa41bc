#pragma once

#include <QString>

namespace vantro {

// What a permission's onboarding card and the repair sheet both say when asking for the
// permission left it off and the desktop has no settings panel to send the user to: what to do
// instead, and a button that checks again.
struct PermissionSettingsGuidance {
    // The explanation (the step's detail line, the sheet's detail).
    QString detail;
    // The onboarding card's short status line.
    QString cardDetail;
    // The button's label: it asks again and reads the permission again.
    QString action;

    friend bool operator==(const PermissionSettingsGuidance&, const PermissionSettingsGuidance&) = default;
};

} // namespace vantro
