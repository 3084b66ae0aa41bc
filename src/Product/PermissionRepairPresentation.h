#pragma once

#include "Domain/ProductPermissionKind.h"

#include <QString>

namespace vantro {

// The content of the permission repair sheet.
struct PermissionRepairPresentation {
    ProductPermissionKind permission = ProductPermissionKind::microphone;
    QString title;
    QString detail;
    // Label of the button that opens the settings.
    QString action;

    friend bool operator==(const PermissionRepairPresentation&, const PermissionRepairPresentation&)
        = default;
};

} // namespace vantro
