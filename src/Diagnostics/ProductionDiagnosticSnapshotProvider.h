#pragma once

#include "Diagnostics/DiagnosticSnapshot.h"
#include "Permissions/ProductPermissionSnapshot.h"
#include "Support/VantroLanguage.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <functional>

namespace vantro {

// Takes the snapshot a report carries from its sources, each asked afresh at every snapshot.
// Main thread.
class ProductionDiagnosticSnapshotProvider {
public:
    struct OperatingSystemVersion {
        int major = 0;
        int minor = 0;
        int patch = 0;
    };

    struct Permissions {
        DiagnosticPermissionState microphone = DiagnosticPermissionState::unknown;
        DiagnosticPermissionState accessibility = DiagnosticPermissionState::unknown;
    };

    struct Sources {
        // The installation identifier from the installation receipt; its failure passes out.
        std::function<QUuid()> installationID;
        // The bundle information ("CFBundleShortVersionString", "CFBundleVersion").
        std::function<QJsonObject()> bundleInfo;
        std::function<OperatingSystemVersion()> operatingSystemVersion;
        // The machine's architecture name ("x86_64", "aarch64", …).
        std::function<QString()> architecture;
        std::function<QCoro::Task<Permissions>()> permissions;
        std::function<VantroLanguage()> language;
        // The service a report names.
        std::function<DiagnosticServiceMode()> serviceMode;
    };

    explicit ProductionDiagnosticSnapshotProvider(Sources sources);

    // The production operating-system version (the kernel release's leading numbers) and
    // architecture; the other sources belong to the composition root.
    static OperatingSystemVersion currentOperatingSystemVersion();
    static OperatingSystemVersion operatingSystemVersion(const QString& release);
    static DiagnosticArchitecture architecture(const QString& machine);
    // The report's permission states from the permission service's reading; the one mapping
    // the composition root supplies. Ready is authorized. A microphone that needs setup is
    // unknown: the desktop grants no microphone permission, and what the service sees there
    // is a missing or unusable input device, which is neither a refusal nor a question still
    // open. Accessibility that needs setup is denied: the session does not let the program
    // read and type into other windows.
    static Permissions permissions(const ProductPermissionSnapshot& snapshot);

    // Throws the receipt's error, or DiagnosticSnapshotError for a bundle without a usable
    // version or build (before the permissions are read).
    QCoro::Task<DiagnosticSnapshot> snapshot() const;

private:
    Sources m_sources;
};

} // namespace vantro
