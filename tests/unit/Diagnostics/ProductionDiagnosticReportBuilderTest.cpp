/*
 * Tests how a diagnostic report is put together: the snapshot provider reads app, system and
 * permission data from replaceable callbacks, and the report builder joins such a snapshot with an
 * incident, the consent time and stored events. sources() supplies callbacks with fixed answers,
 * and a test replaces the one it is about before building a provider. Snapshots and builds are
 * coroutines, run to their end by runUntilFinished, which also brings their exceptions to the
 * test. The builder test puts a real event store over a file in the fixture's directory, so events
 * reach the envelope through their encoded form.
 */
#include "Diagnostics/ProductionDiagnosticReportBuilder.h"
#include "Diagnostics/DiagnosticEventStore.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Diagnostics/DiagnosticSnapshotError.h"
#include "Diagnostics/ProductionDiagnosticSnapshotProvider.h"

#include "DiagnosticStoreFixture.h"
#include "DiagnosticTestValues.h"
#include "support/EventLoop.h"

#include <stdexcept>

namespace vantro {
namespace {

using test::runUntilFinished;
using test::utc;
using Provider = ProductionDiagnosticSnapshotProvider;

Provider::Sources sources()
{
    return Provider::Sources {
        .installationID
        = [] { return QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d")); },
        .bundleInfo =
            [] {
                return QJsonObject { { QStringLiteral("CFBundleShortVersionString"),
                                         QStringLiteral("1.2.0") },
                    { QStringLiteral("CFBundleVersion"), QStringLiteral("42") } };
            },
        .operatingSystemVersion =
            [] {
                return Provider::OperatingSystemVersion { 15, 0, 0 };
            },
        .architecture = [] { return QStringLiteral("x86_64"); },
        .permissions = []() -> QCoro::Task<Provider::Permissions> {
            // The two states differ, so swapping microphone and accessibility on the way to the
            // report would be noticed.
            co_return Provider::Permissions { DiagnosticPermissionState::notDetermined,
                DiagnosticPermissionState::authorized };
        },
        .language = [] { return VantroLanguage::english; },
        .serviceMode = [] { return DiagnosticServiceMode::vantroCloud; },
    };
}

TEST(ProductionDiagnosticSnapshotProviderTest, TakesEachSourceAtSnapshotTime)
{
    Provider::Sources s = sources();
    bool custom = false;
    // Captures custom by reference, so flipping it after the provider is built changes the answer
    // for the next snapshot. A provider that read its sources once in the constructor would still
    // report vantroCloud below.
    s.serviceMode
        = [&] { return custom ? DiagnosticServiceMode::custom : DiagnosticServiceMode::vantroCloud; };
    const Provider provider(s);

    DiagnosticSnapshot snapshot = runUntilFinished(provider.snapshot());
    EXPECT_EQ(snapshot,
        (DiagnosticSnapshot { QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d")),
            QStringLiteral("1.2.0"), QStringLiteral("42"), DiagnosticLocale::en,
            DiagnosticArchitecture::x86_64, QStringLiteral("15.0.0"),
            DiagnosticPermissionState::notDetermined, DiagnosticPermissionState::authorized,
            DiagnosticServiceMode::vantroCloud }));
    // With custom AI enabled the report names the custom back end.
    custom = true;
    EXPECT_EQ(runUntilFinished(provider.snapshot()).serviceMode, DiagnosticServiceMode::custom);
}

TEST(ProductionDiagnosticSnapshotProviderTest, ArchitectureAndSystemVersionReadings)
{
    // The match is exact and case-sensitive. aarch64 is a second name for arm64, and a name that
    // isn't recognised, like the empty string, becomes unknown instead of an error.
    const std::pair<QString, DiagnosticArchitecture> machines[] = {
        { QStringLiteral("x86_64"), DiagnosticArchitecture::x86_64 },
        { QStringLiteral("arm64"), DiagnosticArchitecture::arm64 },
        { QStringLiteral("aarch64"), DiagnosticArchitecture::arm64 },
        { QStringLiteral("X86_64"), DiagnosticArchitecture::unknown },
        { QStringLiteral("i686"), DiagnosticArchitecture::unknown },
        { QString(), DiagnosticArchitecture::unknown },
    };
    for (const auto& [machine, expected] : machines) {
        SCOPED_TRACE(machine.toStdString());
        EXPECT_EQ(Provider::architecture(machine), expected);
    }
    const std::pair<QString, QString> releases[] = {
        { QStringLiteral("6.1.0-18-amd64"), QStringLiteral("6.1.0") },
        { QStringLiteral("15.0"), QStringLiteral("15.0.0") },
        { QStringLiteral("5.15.153.1-microsoft-standard-WSL2"), QStringLiteral("5.15.153") },
        { QStringLiteral("weird"), QStringLiteral("0.0.0") },
    };
    for (const auto& [release, expected] : releases) {
        SCOPED_TRACE(release.toStdString());
        Provider::Sources s = sources();
        s.operatingSystemVersion = [release] { return Provider::operatingSystemVersion(release); };
        // The temporary provider lives until the end of this statement, which is long enough
        // because runUntilFinished completes the task within it.
        EXPECT_EQ(runUntilFinished(Provider(s).snapshot()).macOSVersion, expected);
    }
    EXPECT_EQ(Provider::currentOperatingSystemVersion().major > 0, true);

    // The two permissions are mapped differently: needsSetup means denied for accessibility but
    // unknown for the microphone. The four rows are all combinations of ready and needsSetup,
    // which shows that neither reading affects the other.
    const struct {
        ProductSetupState microphone;
        ProductSetupState accessibility;
        DiagnosticPermissionState reportedMicrophone;
        DiagnosticPermissionState reportedAccessibility;
    } readings[] = {
        { ProductSetupState::ready, ProductSetupState::ready, DiagnosticPermissionState::authorized,
            DiagnosticPermissionState::authorized },
        { ProductSetupState::ready, ProductSetupState::needsSetup, DiagnosticPermissionState::authorized,
            DiagnosticPermissionState::denied },
        // No usable input device: nothing was refused, so nothing is reported as denied.
        { ProductSetupState::needsSetup, ProductSetupState::ready, DiagnosticPermissionState::unknown,
            DiagnosticPermissionState::authorized },
        { ProductSetupState::needsSetup, ProductSetupState::needsSetup, DiagnosticPermissionState::unknown,
            DiagnosticPermissionState::denied },
    };
    for (const auto& row : readings) {
        ProductPermissionSnapshot reading;
        reading.microphone = row.microphone;
        reading.accessibility = row.accessibility;
        const Provider::Permissions permissions = Provider::permissions(reading);
        EXPECT_EQ(permissions.microphone, row.reportedMicrophone);
        EXPECT_EQ(permissions.accessibility, row.reportedAccessibility);
    }
}

TEST(ProductionDiagnosticSnapshotProviderTest, MissingVersionsOrReceiptFailBeforePermissionsAreRead)
{
    // Both versions must be non-empty JSON strings. The build 42 is fine as text in sources() but
    // refused as a JSON number.
    const std::pair<const char*, QJsonObject> infos[] = {
        { "empty version",
            { { QStringLiteral("CFBundleShortVersionString"), QString() },
                { QStringLiteral("CFBundleVersion"), QStringLiteral("42") } } },
        { "numeric build",
            { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0") },
                { QStringLiteral("CFBundleVersion"), 42 } } },
        { "no build", { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0") } } },
    };
    for (const auto& [name, info] : infos) {
        SCOPED_TRACE(name);
        Provider::Sources s = sources();
        bool asked = false;
        s.bundleInfo = [info] { return info; };
        // A coroutine lambda keeps its captures in the closure and not in the coroutine frame, so
        // the closure has to outlive the task. Here the task ends before the provider and s go
        // away.
        s.permissions = [&asked]() -> QCoro::Task<Provider::Permissions> {
            asked = true;
            co_return Provider::Permissions {};
        };
        EXPECT_THROW(runUntilFinished(Provider(s).snapshot()), DiagnosticSnapshotError);
        EXPECT_FALSE(asked);
    }
    Provider::Sources s = sources();
    // The explicit return type is needed, since a body that only throws would be deduced as
    // returning void.
    s.installationID = []() -> QUuid { throw std::runtime_error("no receipt"); };
    EXPECT_THROW(runUntilFinished(Provider(s).snapshot()), std::runtime_error);
}

class ProductionDiagnosticReportBuilderTest : public test::DiagnosticStoreFixture { };

TEST_F(ProductionDiagnosticReportBuilderTest, AssemblesTheEnvelopeFromSnapshotAndRecentEvents)
{
    setNow(utc(2026, 3, 10, 12));
    auto ring = std::make_shared<DiagnosticEventStore>(directory(), 200, m_clock);
    // Now is 10 March, 12:00. old lies nine and a half days back, recent one hour and afterConsent
    // one minute; the last is before now but after the consent at 11:45, so of the three only
    // recent may be reported.
    const DiagnosticEvent old = test::sampleEvent(DiagnosticTimestamp::fromDate(utc(2026, 3, 1)));
    const DiagnosticEvent recent = test::sampleEvent(DiagnosticTimestamp::fromDate(utc(2026, 3, 10, 11)));
    const DiagnosticEvent afterConsent
        = test::sampleEvent(DiagnosticTimestamp::fromDate(utc(2026, 3, 10, 11, 59)));
    // Written after the store object exists, so the events are found only if the store reads its
    // file later than its construction.
    writeRaw(DiagnosticEventStore::fileName(), DiagnosticJSONCodec::encode({ old, recent, afterConsent }));
    const Provider provider(sources());
    int reports = 0;
    // Gives predictable identifiers, with 1 and then 2 in the first field; 0x4000 and 0x80 set the
    // version 4 and variant bits of a UUID. provider is captured by reference and must outlive the
    // builder.
    ProductionDiagnosticReportBuilder builder(
        ring, [&provider] { return provider.snapshot(); },
        [&reports] { return QUuid(quint32(++reports), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0); });
    const DiagnosticIncident incident { DiagnosticCategory::dictation, QUuid::createUuid(),
        DiagnosticStage::audioPump, DiagnosticCode::audioBufferOverflow };

    const DiagnosticReportEnvelope envelope
        = runUntilFinished(builder.build(incident, utc(2026, 3, 10, 11, 30), utc(2026, 3, 10, 11, 45)));

    EXPECT_EQ(envelope.schemaVersion, 1);
    EXPECT_EQ(envelope.reportId, QUuid(1u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(
        envelope.installationId, QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d")));
    EXPECT_EQ(envelope.consent, (DiagnosticConsent { 1, test::stamp("2026-03-10T11:45:00.000Z") }));
    EXPECT_EQ(envelope.occurredAt, test::stamp("2026-03-10T11:30:00.000Z"));
    EXPECT_EQ(envelope.app,
        (DiagnosticApp { QStringLiteral("1.2.0"), QStringLiteral("42"), DiagnosticLocale::en,
            DiagnosticArchitecture::x86_64 }));
    EXPECT_EQ(envelope.system,
        (DiagnosticSystem { QStringLiteral("15.0.0"), DiagnosticPermissionState::notDetermined,
            DiagnosticPermissionState::authorized }));
    EXPECT_EQ(envelope.incident, incident);
    EXPECT_EQ(envelope.events, QList<DiagnosticEvent> { recent });

    // A second build draws a new identifier; an empty ring gives an empty list.
    QFile::remove(file(DiagnosticEventStore::fileName()));
    // The same store is still in use although its file is gone, so the file has to be read again
    // for each build, and a missing file counts as no events.
    const DiagnosticReportEnvelope second
        = runUntilFinished(builder.build(incident, utc(2026, 3, 10, 11, 30), utc(2026, 3, 10, 11, 45)));
    EXPECT_NE(second.reportId, envelope.reportId);
    EXPECT_TRUE(second.events.isEmpty());
}

} // namespace
} // namespace vantro
