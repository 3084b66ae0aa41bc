#pragma once

#include "Dictation/AppCoordinator.h"
#include "Dictation/AppDependencies.h"
#include "Product/ProductDictationControlling.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Input/FunctionKeyMonitoring.h"
#include "Dictation/DictationModePreferenceStoring.h"
#include "Input/ShortcutPreferenceStoring.h"
#include "Product/ShortcutUpdateResult.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class PulseAudioConnection;
class UserDefaultsStoring;
class VantroInputDeviceProviding;

// Binds the session engine to the rest of the product: owns the engine, the shortcut
// monitor and the preference stores, registers the dictation shortcut and turns every
// activation into a command, persists the mode and the shortcut, and is the product
// flow's one handle on dictation. `changed()` follows every change of the engine's
// published values and of the shortcut. Main thread only; the composition root keeps one
// for the life of the process.
class ProductionDictationRuntime final : public QObject, public ProductDictationControlling {
    Q_OBJECT

public:
    using QuotaExhaustionHandler = AppCoordinator::QuotaExhaustionHandler;
    // Told why the session is no longer valid, after the engine became unavailable.
    using SessionInvalidationHandler = std::function<QCoro::Task<>(AuthenticationServiceError)>;
    // Runs in place of toggle() on a shortcut activation.
    using HotkeyIntentHandler = std::function<QCoro::Task<>()>;

    // Empty handlers do nothing. `mode` absent: the stored mode.
    ProductionDictationRuntime(AppDependencies dependencies,
        std::shared_ptr<FunctionKeyMonitoring> hotkeyMonitor,
        std::shared_ptr<ShortcutPreferenceStoring> shortcutStore,
        std::shared_ptr<DictationModePreferenceStoring> modeStore, DictationState initialState,
        std::optional<DictationMode> mode, std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder,
        QuotaExhaustionHandler quotaExhaustionHandler = {},
        SessionInvalidationHandler sessionInvalidationHandler = {}, QObject* parent = nullptr);
    ~ProductionDictationRuntime() override;

    // The runtime the composition root builds: one connection to the audio server for the
    // life of the runtime, a fresh AudioCapture over the input device provider (without
    // one: the server's default source) for every dictation, the continuous clock, 300 s at most, and the
    // shortcut and mode stores over the user-defaults domain (the standard one unless
    // given). `audioServer`, when given, is that one connection (shared with whoever else
    // reads the audio server). Without a streaming-session factory, every dictation asks the token provider
    // for a token and then fails as the service being unavailable.
    static std::unique_ptr<ProductionDictationRuntime> production(
        std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider,
        std::shared_ptr<DictationTargetHandling> targetHandler,
        std::shared_ptr<FunctionKeyMonitoring> hotkeyMonitor,
        std::shared_ptr<const VantroInputDeviceProviding> inputDeviceProvider,
        AppDependencies::StreamingSessionFactory streamingSessionFactory,
        std::shared_ptr<FinalTextPreparing> finalPreparer,
        std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder,
        QuotaExhaustionHandler quotaExhaustionHandler = {},
        SessionInvalidationHandler sessionInvalidationHandler = {},
        std::shared_ptr<UserDefaultsStoring> userDefaults = {},
        std::shared_ptr<PulseAudioConnection> audioServer = {});

    AppCoordinator& coordinator() { return *m_coordinator; }
    const AppCoordinator& coordinator() const { return *m_coordinator; }
    const ProductShortcut& shortcut() const { return m_shortcut; }
    // Whether the shortcut is registered with the monitor now.
    bool hotkeyMonitoring() const { return m_hotkeyMonitoring; }

    const HotkeyIntentHandler& hotkeyIntentHandler() const { return m_hotkeyIntentHandler; }
    void setHotkeyIntentHandler(HotkeyIntentHandler handler) { m_hotkeyIntentHandler = std::move(handler); }

    // Registers the shortcut; true when registered. A failure is not retried.
    bool startHotkeyMonitoring();
    void stopHotkeyMonitoring();
    // Registers the new shortcut, then stores it; whenever that cannot be completed the
    // previous shortcut is registered again and stays in force.
    ShortcutUpdateResult updateShortcut(const ProductShortcut& shortcut);
    // Changes the engine's mode and stores it; a mode that cannot be stored is taken back.
    void setMode(DictationMode mode) override;
    // Reads the shortcut and the mode again. While monitoring, a shortcut that changed is
    // registered at once (with the fallback of updateShortcut), so the registered shortcut
    // is always the one in force.
    void reloadPreferences();
    QCoro::Task<> terminate();
    QCoro::Task<> dismissFallback();

    // ProductDictationControlling.
    const DictationState& state() const override { return m_coordinator->state(); }
    DictationMode mode() const override { return m_coordinator->mode(); }
    const std::optional<QString>& voiceTestResultText() const override
    {
        return m_coordinator->voiceTestResultText();
    }
    void clearVoiceTestResult() override { m_coordinator->clearVoiceTestResult(); }
    QCoro::Task<> toggle() override;
    QCoro::Task<> toggleVoiceTest() override;
    QCoro::Task<bool> cancel() override;
    QCoro::Task<bool> retryInsertion() override;
    // Follows changed().
    void observeChanges(QObject* receiver, std::function<void()> handler) override;

Q_SIGNALS:
    void changed();

private:
    ProductShortcutMonitoring::Handler makeHotkeyHandler();
    void activate();
    static QCoro::Task<> runActivation(QPointer<ProductionDictationRuntime> self);
    // Registers `previous` again after a failed change; whether that worked.
    bool restore(const ProductShortcut& previous);
    // Whether the shortcut is registered now; the target handler follows the desktop's focus
    // while it is.
    void setHotkeyMonitoring(bool monitoring);

    // Kept alive for the stores of production(), which refer to it.
    std::shared_ptr<UserDefaultsStoring> m_userDefaults;
    std::unique_ptr<AppCoordinator> m_coordinator;
    const std::shared_ptr<FunctionKeyMonitoring> m_hotkeyMonitor;
    const std::shared_ptr<ShortcutPreferenceStoring> m_shortcutStore;
    const std::shared_ptr<DictationModePreferenceStoring> m_modeStore;
    const std::shared_ptr<DictationTargetHandling> m_targetHandler;
    bool m_hotkeyMonitoring = false;
    HotkeyIntentHandler m_hotkeyIntentHandler;
    ProductShortcut m_shortcut;
    // The activations still running; cancelled when the runtime goes.
    std::vector<Task<>> m_activations;
};

} // namespace vantro
