#pragma once

#include "Diagnostics/DiagnosticArchitecture.h"
#include "Diagnostics/DiagnosticEvent.h"
#include "Diagnostics/DiagnosticIncident.h"
#include "Diagnostics/DiagnosticLocale.h"
#include "Diagnostics/DiagnosticPermissionState.h"
#include "Diagnostics/DiagnosticServiceMode.h"
#include "Diagnostics/DiagnosticTimestamp.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QtGlobal>

namespace vantro {

// The user's consent: the version of the consent text agreed to and when Send was pressed.
struct DiagnosticConsent {
    qint64 promptVersion = 1;
    DiagnosticTimestamp confirmedAt;

    friend bool operator==(const DiagnosticConsent&, const DiagnosticConsent&) = default;
};

// The application as a report names it.
struct DiagnosticApp {
    QString version;
    QString build;
    DiagnosticLocale locale = DiagnosticLocale::zhHans;
    DiagnosticArchitecture architecture = DiagnosticArchitecture::unknown;

    friend bool operator==(const DiagnosticApp&, const DiagnosticApp&) = default;
};

// The operating system and the two permissions. The key keeps the report format's name; on
// this platform it holds the kernel release as dotted numbers.
struct DiagnosticSystem {
    QString macOSVersion;
    DiagnosticPermissionState microphone = DiagnosticPermissionState::unknown;
    DiagnosticPermissionState accessibility = DiagnosticPermissionState::unknown;

    friend bool operator==(const DiagnosticSystem&, const DiagnosticSystem&) = default;
};

// The back end in use.
struct DiagnosticService {
    DiagnosticServiceMode mode = DiagnosticServiceMode::vantroCloud;

    friend bool operator==(const DiagnosticService&, const DiagnosticService&) = default;
};

// The complete consented report, as built, cached and uploaded. It holds only codes,
// versions, identifiers and times.
struct DiagnosticReportEnvelope {
    qint64 schemaVersion = 1;
    QUuid reportId;
    QUuid installationId;
    DiagnosticConsent consent;
    DiagnosticTimestamp occurredAt;
    DiagnosticApp app;
    DiagnosticSystem system;
    DiagnosticService service;
    DiagnosticIncident incident;
    // At most 20 recent events, oldest first.
    QList<DiagnosticEvent> events;

    friend bool operator==(const DiagnosticReportEnvelope&, const DiagnosticReportEnvelope&) = default;
};

} // namespace vantro
