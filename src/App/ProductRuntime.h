#pragma once

#include "App/ProductFeedbackFollower.h"
#include "App/ProductFeedbackSurfaces.h"
#include "App/ProductShortcutArming.h"
#include "App/ReadySessionBilling.h"
#include "Authentication/AuthenticationDiagnosticLogger.h"
#include "Domain/DictationState.h"
#include "Domain/ProductShortcut.h"
#include "Platform/Keyboard/HotkeyEventTapping.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Product/ProductConfiguration.h"
#include "Product/ProductReadySurface.h"
#include "Support/Task.h"
#include "Support/VantroLanguage.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class DiagnosticIncidentRecording;
class DictationOverlayPresenting;
class NetworkAPITransport;
class ProductBillingControlling;
class ProductCoordinator;
class ProductDiagnosticLifecycle;
class ProductDiagnosticRelay;
class ProductDictionaryRuntime;
class ProductSettingsSurface;
class ProductUpdateLifecycle;
class ProductionDictationRuntime;
class PulseAudioConnection;
class PulseAudioInputDeviceProvider;
class PulseDefaultSourceMonitor;
class ResultFallbackPresenting;
class SessionManager;
class SystemInsertionDiagnosticRecorder;
class UserDefaultsStoring;
// The production factory's relays (ProductionAssembly.cpp).
struct SessionInvalidationRelay;
struct UpdateAvailabilityRelay;

// The object graph the application runs on, built once at start and kept until the process
// ends, and the one place that keeps its parts in step: it arms and disarms the global
// shortcut (ProductShortcutArming), follows the engine with the HUD and the result-fallback
// window (ProductFeedbackFollower), refreshes billing for each ready session and the usage after
// each finished dictation (ReadySessionBilling), and runs launch, logout and termination once
// each in their order. Nothing here throws. Main thread only. What it is built from is chosen
// and wired by the factories below (ProductionAssembly.cpp, UnavailableAssembly.cpp).
//
// Observation: every change of the product coordinator or the dictation runtime starts a
// synchronisation on the next turn of the event loop, which reads the values current then;
// equality checks make repeated runs harmless.
class ProductRuntime final : public QObject {
    Q_OBJECT

public:
    // What the parts refer to without owning it, in the order the factories build it. The
    // runtime keeps it until every part is gone and then releases it in reverse order, so that
    // nothing goes before what was built after it. The runtime without a service has only the
    // preferences and the feedback windows' collaborators.
    struct KeptCollaborators {
        // The stores refer to the preferences' domain.
        std::shared_ptr<UserDefaultsStoring> userDefaults;
        std::shared_ptr<SessionInvalidationRelay> invalidation;
        std::shared_ptr<SystemInsertionDiagnosticRecorder> insertionRecorder;
        std::shared_ptr<ProductDiagnosticRelay> diagnosticRelay;
        std::shared_ptr<UpdateAvailabilityRelay> updateAvailability;
        std::shared_ptr<NetworkAPITransport> apiTransport;
        std::shared_ptr<PulseAudioConnection> audioServer;
        std::shared_ptr<PulseDefaultSourceMonitor> defaultSource;
        std::shared_ptr<PulseAudioInputDeviceProvider> inputDevices;
        std::shared_ptr<ProductDictionaryRuntime> dictionary;
        std::shared_ptr<DiagnosticIncidentRecording> diagnosticsRecorder;
        // Through it an installation asks the runtime, built after the updates, to quit.
        std::shared_ptr<QPointer<ProductRuntime>> quitRelay;
        ProductFeedbackSurfaces::Collaborators feedback;
    };

    // What the runtime is made of. The coordinator and the dictation runtime are required; every
    // other surface may be absent, which makes its steps no-ops.
    struct Parts {
        KeptCollaborators kept;
        std::unique_ptr<ProductionDictationRuntime> dictation;
        std::unique_ptr<ProductCoordinator> coordinator;
        std::shared_ptr<DictationOverlayPresenting> overlay;
        std::shared_ptr<ResultFallbackPresenting> fallback;
        std::shared_ptr<ProductBillingControlling> billing;
        std::shared_ptr<ProductDiagnosticLifecycle> diagnostics;
        std::shared_ptr<ProductUpdateLifecycle> updates;
        std::shared_ptr<ProductSettingsSurface> customAISettings;
        std::shared_ptr<ProductSettingsSurface> dictionarySettings;
        // The sign-in session of the configured product (absent without a service): its unsaved
        // credential is written at termination.
        std::shared_ptr<SessionManager> sessionManager;
        // The keyboard tap the Fn shortcut is watched with (absent without one): the shortcut
        // editor borrows it while it records, since the Fn key reaches no window.
        std::shared_ptr<HotkeyEventTapping> functionKeyTap;
        // Stops the reads that wait on the system (the permission poll's, on the audio
        // worker) when termination begins, so that they unwind while the event loop still runs.
        std::function<void()> stopSystemReads;
    };

    // Takes the parts, wires the HUD's cancel button to the engine and the shortcut to the
    // product flow, and starts observing. Nothing is synchronised before the first change.
    explicit ProductRuntime(Parts parts, QObject* parent = nullptr);
    ~ProductRuntime() override;

    // --- factories ---

    // The product this build can run: the production runtime when the information dictionary
    // holds an accepted configuration, otherwise the runtime without a service. No environment
    // value changes the result.
    static std::unique_ptr<ProductRuntime> bootstrap(
        const QJsonObject& info, const QProcessEnvironment& environment = QProcessEnvironment());
    // The product with its cloud service. Writes one "lifecycle" line to `diagnosticLog` first.
    // `userDefaults` absent: the standard preferences.
    static std::unique_ptr<ProductRuntime> production(const ProductConfiguration& configuration,
        const QJsonObject& info, AuthenticationDiagnosticLogger diagnosticLog,
        std::shared_ptr<UserDefaultsStoring> userDefaults = {});
    // The runtime of a build without a service configuration: every service that would reach
    // the cloud, the microphone, another application's text field or a global key event is a
    // placeholder that answers at once; the preference stores, the calibration service, the
    // coordinator and the engine are real, and the coordinator is in setupUnavailable before
    // anyone can observe it. `userDefaults` absent: the standard preferences.
    static std::unique_ptr<ProductRuntime> unavailable(
        std::shared_ptr<UserDefaultsStoring> userDefaults = {});

    // --- parts ---
    ProductCoordinator& coordinator() { return *m_coordinator; }
    ProductionDictationRuntime& dictation() { return *m_dictation; }
    ProductBillingControlling& billing() { return m_billing.billing(); }
    ProductSettingsSurface* customAISettings() const { return m_customAISettings.get(); }
    ProductSettingsSurface* dictionarySettings() const { return m_dictionarySettings.get(); }
    bool hasDiagnostics() const { return m_diagnostics != nullptr; }
    bool hasUpdates() const { return m_updates != nullptr; }

    // --- published state ---
    ProductReadySurface readySurface() const { return m_readySurface; }
    bool isShortcutEditorPresented() const { return m_isShortcutEditorPresented; }
    // Every assignment re-synchronises the shortcut at once; opening the editor also stops a
    // dictation under way.
    void setShortcutEditorPresented(bool presented);
    bool isTerminating() const { return m_isTerminating; }
    // Whether the runtime has the global shortcut registered now.
    bool hotkeyMonitoring() const { return m_shortcut.isMonitoring(); }

    // --- the Fn key while the shortcut editor records ---
    // Lends the Fn key's tap to the editor: while the editor is presented (so the global
    // shortcut is off), every event the tap sees goes to `handler` until
    // endFunctionKeyCapture() or the editor closes. False without a tap, without the editor,
    // while terminating, or when the tap cannot start (no readable keyboard reports Fn).
    bool beginFunctionKeyCapture(HotkeyEventTapping::DecisionHandler handler);
    void endFunctionKeyCapture();
    bool isCapturingFunctionKey() const { return m_shortcut.isCapturing(); }

    // --- lifecycle ---
    // Starts the launch once (diagnostics, session restore, billing, updates) and waits for it;
    // every later call waits for the same launch; nothing after termination has begun.
    QCoro::Task<> launch();
    // Runs the termination once and waits for it: the shortcut stops, billing is cleared, the
    // engine ends what runs, an unsaved credential is written, diagnostics record the clean
    // end, and a launch still running is cancelled and waited for.
    QCoro::Task<> terminate();
    // The longest a quit waits for terminate(): the keyring's own deadline for an unlock
    // prompt, the longest wait of any of its steps (the unsaved credential written behind
    // that prompt, which the user may be typing a password into).
    static constexpr std::chrono::milliseconds terminationBound = SecretServiceItemStore::defaultDeadline;
    // Signs out: closes the user's surfaces, stops the shortcut, clears billing and logs out.
    QCoro::Task<> logout();

    // --- surfaces of the ready screen (each a no-op when its guard fails) ---
    void presentDictionary();
    void presentMembership();
    void presentCustomAISettings();
    void dismissMembership();
    void presentShortcutEditor();
    // Whether the shortcut editor may open and save now: on the ready screen, and on the
    // onboarding's accessibility step while the shortcut is what is missing there (the
    // default Fn key needs a keyboard device that reports it, which many desktops do not
    // have; without another shortcut the onboarding could never end).
    bool shortcutEditorAvailable() const;

#ifdef VANTRO_TESTING
    SessionManager* sessionManagerForTesting() const
    {
        return m_sessionManager.get();
    }
#endif

Q_SIGNALS:
    // After every change of the runtime's own state and of the coordinator, the dictation
    // runtime and billing.
    void changed();
    // A part of the product needs the application to quit (the normal, deferred quit).
    void quitRequested();

private:
    void bindLifecycle();
    void coordinatorChanged();
    void dictationChanged();
    void stopHotkeyIfEditorOpen();
    void synchronizeHotkey();
    void synchronizeReadySurface();
    void synchronizeWindows();
    void synchronizeBillingUsage();
    void returnToStatusCenter();
    void setReadySurface(ProductReadySurface surface);
    ProductFeedbackFollower::Actions feedbackActions();
    void startDetached(std::function<QCoro::Task<>()> work);

    static QCoro::Task<> runLaunch(QPointer<ProductRuntime> self,
        std::shared_ptr<ProductDiagnosticLifecycle> diagnostics, std::stop_token token);
    static QCoro::Task<> runTermination(ProductionDictationRuntime* dictation,
        std::shared_ptr<SessionManager> sessionManager,
        std::shared_ptr<ProductDiagnosticLifecycle> diagnostics, Task<> launchTask);

    // Released last.
    KeptCollaborators m_kept;
    std::function<void()> m_stopSystemReads;
    std::shared_ptr<SessionManager> m_sessionManager;
    ReadySessionBilling m_billing;
    std::shared_ptr<ProductDiagnosticLifecycle> m_diagnostics;
    std::shared_ptr<ProductUpdateLifecycle> m_updates;
    std::shared_ptr<ProductSettingsSurface> m_customAISettings;
    std::shared_ptr<ProductSettingsSurface> m_dictionarySettings;
    ProductFeedbackFollower m_feedback;
    std::unique_ptr<ProductionDictationRuntime> m_dictation;
    std::unique_ptr<ProductCoordinator> m_coordinator;
    // Holds the Fn key's tap; released right after the coordinator and the dictation runtime.
    ProductShortcutArming m_shortcut;

    bool m_isShortcutEditorPresented = false;
    ProductReadySurface m_readySurface = ProductReadySurface::statusCenter;
    bool m_hotkeyLifecycleBlocked = false;
    Task<> m_launchTask;
    Task<> m_terminationTask;
    bool m_isTerminating = false;
    // Synchronisations and refreshes started from observations; cancelled with the runtime.
    std::vector<Task<>> m_detached;
};

} // namespace vantro
