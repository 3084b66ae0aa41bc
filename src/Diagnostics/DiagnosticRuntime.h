#pragma once

#include "Diagnostics/DiagnosticEventStoring.h"
#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Diagnostics/DiagnosticLifecycleStoring.h"
#include "Diagnostics/DiagnosticReportCoordinator.h"
#include "Diagnostics/DiagnosticReportPresenting.h"
#include "Diagnostics/ProductDiagnosticLifecycle.h"
#include "Diagnostics/ProductionDiagnosticSnapshotProvider.h"
#include "Support/Task.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace vantro {

struct ProductConfiguration;

// Diagnostics as the rest of the application sees it: the production incident recorder (each
// incident goes to the report coordinator, which opens the consent window, and a content-free
// event goes to the local ring), the launch work (clear a report left by an earlier run, begin
// this run's marker, report an abnormal end of the previous run once) and the termination
// work (end the run's marker). No operation fails toward its caller: every failure becomes an
// "application"/"lifecycle" incident handed to the coordinator. Main thread.
class DiagnosticRuntime final : public QObject,
                                public DiagnosticIncidentRecording,
                                public ProductDiagnosticLifecycle {
    Q_OBJECT

public:
    // What the production runtime needs from the composition root.
    struct ProductionInputs {
        // The interface language now (Simplified Chinese when the product is gone).
        std::function<VantroLanguage()> language;
        // The installation identifier from the installation receipt; may throw.
        std::function<QUuid()> installationID;
        // The bundle information with "CFBundleShortVersionString" and "CFBundleVersion".
        std::function<QJsonObject()> bundleInfo;
        // Fresh microphone and accessibility states.
        std::function<QCoro::Task<ProductionDiagnosticSnapshotProvider::Permissions>()> permissions;
        // The service a report names: always "vantro_cloud", whatever back end dictation
        // uses, so which providers a user chose stays on the machine.
        std::function<DiagnosticServiceMode()> serviceMode;
        // True while a dictation is under way: the consent window then stays behind.
        std::function<bool()> isDictationBusy;
        // Where the files live; empty: "$XDG_STATE_HOME/Vantro/Diagnostics".
        QString directory;
    };

    // The production runtime over the API origin of the configuration, with its window.
    static std::shared_ptr<DiagnosticRuntime> production(
        const ProductConfiguration& configuration, ProductionInputs inputs);

    DiagnosticRuntime(std::unique_ptr<DiagnosticReportCoordinator> coordinator,
        std::shared_ptr<DiagnosticEventStoring> events, std::shared_ptr<DiagnosticLifecycleStoring> lifecycle,
        std::unique_ptr<DiagnosticReportPresenting> window, QObject* parent = nullptr);
    ~DiagnosticRuntime() override;

    using DiagnosticIncidentRecording::record;
    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
        std::optional<qint64> durationMs, std::optional<qint64> httpStatus) override;

    QCoro::Task<> prepareForLaunch() override;
    QCoro::Task<> terminate() override;

    DiagnosticReportCoordinator& coordinator() const { return *m_coordinator; }
    DiagnosticReportPresenting& window() const { return *m_window; }
    bool didBeginRun() const { return m_didBeginRun; }

    // The window's four actions, as the view runs them.
    QCoro::Task<bool> notNow();
    void send();
    void retry();
    void done();

    static std::optional<DiagnosticReportViewState> viewState(
        const DiagnosticReportCoordinator::Presentation& presentation,
        const std::optional<DiagnosticIncident>& currentIncident);

private:
    QCoro::Task<> launchWork(std::stop_token token);
    QCoro::Task<> terminationWork();
    void appendEvent(const DiagnosticEvent& event);
    void handToCoordinator(DiagnosticCode code);
    bool isStopping(const std::stop_token& token) const { return m_isTerminating || token.stop_requested(); }

    std::unique_ptr<DiagnosticReportCoordinator> m_coordinator;
    std::shared_ptr<DiagnosticEventStoring> m_events;
    std::shared_ptr<DiagnosticLifecycleStoring> m_lifecycle;
    std::unique_ptr<DiagnosticReportPresenting> m_window;
    Task<> m_prepareTask;
    Task<> m_terminationTask;
    bool m_isTerminating = false;
    bool m_didBeginRun = false;
    bool m_didTerminate = false;
};

} // namespace vantro
