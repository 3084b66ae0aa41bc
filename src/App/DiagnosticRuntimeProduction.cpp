/*
 * Assembles the production diagnostics runtime: the event store, report cache and lifecycle store
 * share one directory, a builder makes reports from the events and a current snapshot, and the
 * coordinator joins builder, cache and report service. The window is built before the runtime that
 * will own it, so its actions go through a shared weak reference that is filled in at the end.
 */
#include "Diagnostics/DiagnosticEventStore.h"
#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticLifecycleStore.h"
#include "Diagnostics/DiagnosticReportCache.h"
#include "Diagnostics/DiagnosticRuntime.h"
#include "Diagnostics/OpenAPIDiagnosticReportService.h"
#include "Diagnostics/ProductionDiagnosticReportBuilder.h"
#include "Permissions/HardwareSupport.h"
#include "Product/ProductConfiguration.h"
#include "Support/SystemWallClock.h"
#include "UI/DiagnosticReportWindowController.h"

#include <QPointer>

namespace vantro {

std::shared_ptr<DiagnosticRuntime> DiagnosticRuntime::production(
    const ProductConfiguration& configuration, ProductionInputs inputs)
{
    // The clock is a shared instance that this code does not own, so the shared_ptr gets a deleter
    // that does nothing; the default one would delete it.
    const std::shared_ptr<const WallClock> clock(&SystemWallClock::shared(), [](const WallClock*) {});
    const QString directory
        = inputs.directory.isEmpty() ? DiagnosticFiles::defaultDirectory() : inputs.directory;
    // Calling an empty std::function throws, so a missing language input is replaced by one that
    // gives simplified Chinese before the report sources and the window take their copies.
    const std::function<VantroLanguage()> language = inputs.language
        ? inputs.language
        : std::function<VantroLanguage()>([] { return VantroLanguage::simplifiedChinese; });

    auto events
        = std::make_shared<DiagnosticEventStore>(directory, DiagnosticEventStore::defaultCapacity, clock);
    auto cache = std::make_shared<DiagnosticReportCache>(directory, clock);
    ProductionDiagnosticSnapshotProvider::Sources sources {
        .installationID = inputs.installationID,
        .bundleInfo = inputs.bundleInfo,
        .operatingSystemVersion = &ProductionDiagnosticSnapshotProvider::currentOperatingSystemVersion,
        .architecture = &HardwareSupport::currentMachineArchitecture,
        .permissions = inputs.permissions,
        .language = language,
        .serviceMode = inputs.serviceMode,
    };
    // A fresh provider for every report: versions, language and permissions of the moment.
    auto builder = std::make_shared<ProductionDiagnosticReportBuilder>(
        events, [sources] { return ProductionDiagnosticSnapshotProvider(sources).snapshot(); });
    auto lifecycle = std::make_shared<DiagnosticLifecycleStore>(directory);
    auto service = OpenAPIDiagnosticReportService::production(configuration.apiBaseURL, clock);

    auto coordinator = std::make_unique<DiagnosticReportCoordinator>(service, cache, builder, clock);
    // The window's actions reach the runtime, which does not exist yet, through a weak
    // reference filled in below; each does nothing once the runtime is gone.
    const auto runtimeReference = std::make_shared<QPointer<DiagnosticRuntime>>();
    // The actions hold the weak reference, not the runtime: the runtime owns the window and the
    // window its actions, so a strong pointer here would form a cycle and keep all of them alive.
    DiagnosticReportControllerActions actions {
        .notNow = [runtimeReference]() -> QCoro::Task<bool> {
            const QPointer<DiagnosticRuntime> runtime = *runtimeReference;
            if (!runtime)
                co_return false;
            co_return co_await runtime->notNow();
        },
        .send =
            [runtimeReference] {
                if (*runtimeReference)
                    (*runtimeReference)->send();
            },
        .retry =
            [runtimeReference] {
                if (*runtimeReference)
                    (*runtimeReference)->retry();
            },
        .done =
            [runtimeReference] {
                if (*runtimeReference)
                    (*runtimeReference)->done();
            },
    };
    auto window = std::make_unique<DiagnosticReportWindowController>(
        language, std::move(actions), inputs.isDictationBusy);
    // The events pointer is moved only here, after the builder took its own share, so that both
    // work on the same store.
    auto runtime = std::make_shared<DiagnosticRuntime>(
        std::move(coordinator), std::move(events), std::move(lifecycle), std::move(window));
    *runtimeReference = runtime.get();
    return runtime;
}

} // namespace vantro
