#pragma once

#include "Domain/ProductPermissionKind.h"

#include <QString>

namespace vantro {

// The content of the permission repair sheet.
struct PermissionRepairPresentation {
    ProductPermissionKind permission = ProductPermissionKind::microphone;
    QString title;
    QString detail;
    // Label of the button that repairs the permission: it opens the settings, or, where the
    // desktop has none to open, asks and reads the permission again.
    QString action;
    // Whether the sheet offers its own Recheck beside that button: not when the button itself
    // checks again.
    bool offersRecheck = true;

    friend bool operator==(const PermissionRepairPresentation&, const PermissionRepairPresentation&)
        = default;
};

} // namespace vantro
