/*
 * Gathers a diagnostic snapshot from injected sources and normalises platform values into the
 * report's vocabulary. The static helpers are pure mappings, except for the one that asks the
 * kernel for its release. The snapshot method calls the synchronous sources first and awaits the
 * permissions once, near the end; a source that throws ends the snapshot, and no partial one is
 * returned.
 */
#include "Diagnostics/ProductionDiagnosticSnapshotProvider.h"

#include "Diagnostics/DiagnosticSnapshotError.h"

#include <QRegularExpression>

#include <sys/utsname.h>

namespace vantro {
namespace {

// A missing key, a value that is not a string and an empty string all raise the same error, so
// callers receive non-empty text.
QString bundleText(const QJsonObject& info, const QString& key)
{
    const QJsonValue value = info.value(key);
    if (!value.isString() || value.toString().isEmpty())
        throw DiagnosticSnapshotError(DiagnosticSnapshotError::Code::invalidBundleInfo);
    return value.toString();
}

} // namespace

ProductionDiagnosticSnapshotProvider::ProductionDiagnosticSnapshotProvider(Sources sources)
    : m_sources(std::move(sources))
{
}

ProductionDiagnosticSnapshotProvider::OperatingSystemVersion
ProductionDiagnosticSnapshotProvider::operatingSystemVersion(const QString& release)
{
    // "6.1.0-18-amd64" → 6, 1, 0; missing parts are 0.
    static const QRegularExpression leading(
        QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,9}))?(?:\\.(\\d{1,9}))?"));
    // Each part is limited to nine digits, so the largest, 999999999, still fits an int. An absent
    // group converts to 0: "6.1-rc2" gives 6, 1, 0.
    const QRegularExpressionMatch match = leading.match(release);
    if (!match.hasMatch())
        return {};
    return { match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt() };
}

ProductionDiagnosticSnapshotProvider::OperatingSystemVersion
ProductionDiagnosticSnapshotProvider::currentOperatingSystemVersion()
{
    struct utsname name { };
    // A failed call gives version 0.0.0, so the snapshot is still made.
    if (::uname(&name) != 0)
        return {};
    return operatingSystemVersion(QString::fromUtf8(name.release));
}

DiagnosticArchitecture ProductionDiagnosticSnapshotProvider::architecture(const QString& machine)
{
    // This platform names 64-bit ARM "aarch64"; it is the architecture reports call "arm64".
    if (machine == u"arm64" || machine == u"aarch64")
        return DiagnosticArchitecture::arm64;
    if (machine == u"x86_64")
        return DiagnosticArchitecture::x86_64;
    return DiagnosticArchitecture::unknown;
}

ProductionDiagnosticSnapshotProvider::Permissions ProductionDiagnosticSnapshotProvider::permissions(
    const ProductPermissionSnapshot& snapshot)
{
    const bool microphoneReady = snapshot.microphone == ProductSetupState::ready;
    const bool accessibilityReady = snapshot.accessibility == ProductSetupState::ready;
    return {
        microphoneReady ? DiagnosticPermissionState::authorized : DiagnosticPermissionState::unknown,
        accessibilityReady ? DiagnosticPermissionState::authorized : DiagnosticPermissionState::denied,
    };
}

QCoro::Task<DiagnosticSnapshot> ProductionDiagnosticSnapshotProvider::snapshot() const
{
    // Copied because the coroutine may outlive the provider while the permissions are awaited.
    const Sources sources = m_sources;
    DiagnosticSnapshot snapshot;
    snapshot.installationID = sources.installationID();
    const QJsonObject info = sources.bundleInfo();
    snapshot.appVersion = bundleText(info, QStringLiteral("CFBundleShortVersionString"));
    snapshot.appBuild = bundleText(info, QStringLiteral("CFBundleVersion"));
    const OperatingSystemVersion os = sources.operatingSystemVersion();
    snapshot.architecture = architecture(sources.architecture());
    // Only English is singled out; every other language value is reported as zhHans.
    snapshot.locale
        = sources.language() == VantroLanguage::english ? DiagnosticLocale::en : DiagnosticLocale::zhHans;
    snapshot.macOSVersion = QStringLiteral("%1.%2.%3").arg(os.major).arg(os.minor).arg(os.patch);
    const Permissions permissions = co_await sources.permissions();
    snapshot.microphone = permissions.microphone;
    snapshot.accessibility = permissions.accessibility;
    // This is the one source that may be left empty. The others are called unchecked, and an empty
    // std::function throws when called.
    snapshot.serviceMode = sources.serviceMode ? sources.serviceMode() : DiagnosticServiceMode::vantroCloud;
    co_return snapshot;
}

} // namespace vantro
