#pragma once

#include "Diagnostics/DiagnosticArchitecture.h"
#include "Diagnostics/DiagnosticLocale.h"
#include "Diagnostics/DiagnosticPermissionState.h"
#include "Diagnostics/DiagnosticServiceMode.h"

#include <QString>
#include <QUuid>

namespace vantro {

// The installation and the machine at the moment a report is built: identifiers, versions and
// enumerated states only.
struct DiagnosticSnapshot {
    QUuid installationID;
    QString appVersion;
    QString appBuild;
    DiagnosticLocale locale = DiagnosticLocale::zhHans;
    DiagnosticArchitecture architecture = DiagnosticArchitecture::unknown;
    // Major, minor and patch numbers of the operating system joined by ".".
    QString macOSVersion;
    DiagnosticPermissionState microphone = DiagnosticPermissionState::unknown;
    DiagnosticPermissionState accessibility = DiagnosticPermissionState::unknown;
    DiagnosticServiceMode serviceMode = DiagnosticServiceMode::vantroCloud;

    friend bool operator==(const DiagnosticSnapshot&, const DiagnosticSnapshot&) = default;
};

} // namespace vantro
