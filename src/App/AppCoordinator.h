#pragma once

#include "App/AppDependencies.h"
#include "App/DictationAudioPump.h"
#include "App/DictationTarget.h"
#include "Audio/VantroAudioLevelSmoother.h"
#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Diagnostics/DiagnosticStage.h"
#include "Domain/DictationEvent.h"
#include "Domain/DictationMode.h"
#include "Domain/DictationState.h"
#include "Streaming/RealtimeFallbackReason.h"
#include "Support/Clock.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// The session engine: runs one dictation at a time from the shortcut press to the inserted
// text. Commands and collaborator callbacks become DictationEvents; the reducer decides;
// the engine publishes the new state and performs the returned effects, one after the
// other, through its collaborators. Every asynchronous result is compared with the
// dictation it belongs to and dropped once that dictation is no longer current.
//
// Main thread only. Published values are announced by their signals after each
// assignment, also when the value did not change.
class AppCoordinator : public QObject {
    Q_OBJECT

public:
    // Told, after the engine has become unavailable, why the session is no longer valid.
    using AuthenticationInvalidationHandler = std::function<QCoro::Task<>(DictationAvailability)>;
    // Told when the service refused a dictation because the allowance is used up.
    using QuotaExhaustionHandler = std::function<QCoro::Task<>()>;

    AppCoordinator(AppDependencies dependencies, DictationState initialState, DictationMode mode,
        std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder, QuotaExhaustionHandler quotaExhaustionHandler,
        AuthenticationInvalidationHandler authenticationInvalidationHandler, QObject* parent = nullptr);
    ~AppCoordinator() override;

    const DictationState& state() const { return m_state; }
    DictationMode mode() const { return m_mode; }
    const std::optional<QString>& voiceTestResultText() const { return m_voiceTestResultText; }
    std::optional<double> audioLevel() const { return m_audioLevel; }
    std::optional<RealtimeFallbackReason> completionTextOptimizationFallbackReason() const
    {
        return m_completionTextOptimizationFallbackReason;
    }

    // The shortcut: starts an insertion dictation, or stops the recording. Returns once the
    // dictation listens (or failed or was cancelled on the way).
    QCoro::Task<> toggle();
    // The voice test: starts a voice-test dictation, or stops its recording.
    QCoro::Task<> toggleVoiceTest();
    // Cancels the running dictation; true when it was running and is now idle. Concurrent
    // calls share one request.
    QCoro::Task<bool> cancel();
    // Captures the focused field again and writes the held text; true when it was written.
    QCoro::Task<bool> retryInsertion();
    // Changes the mode, except while a recording or its text is being processed.
    void setMode(DictationMode mode);
    // Dismisses the held text; in failed or completed, returns to idle.
    QCoro::Task<> dismissFallback();
    // Ends whatever runs; used when the application quits.
    QCoro::Task<> terminate();
    // Dictation is possible again (a session was installed after a loss): leaves
    // `unavailable` for `idle`. Does nothing in any other state.
    QCoro::Task<> restoreAvailability();
    // Forgets the last voice-test text.
    void clearVoiceTestResult();

#ifdef VANTRO_TESTING
    // Which per-dictation fields are set, for tests.
    struct SessionFields {
        std::optional<QUuid> sessionIdentifier;
        bool capture = false;
        bool client = false;
        bool target = false;
        bool pumpTask = false;
        bool maximumDurationTask = false;
        bool cancellationTask = false;
        quint64 lifecycleGeneration = 0;
    };
    SessionFields sessionFieldsForTesting() const;
#endif

Q_SIGNALS:
    void stateChanged();
    void modeChanged();
    void voiceTestResultTextChanged();
    void audioLevelChanged();
    void completionTextOptimizationFallbackReasonChanged();

private:
    enum class SessionDestination { insertion, voiceTest };

    // The event loop: every event enters here. Returns whether it was handled.
    QCoro::Task<bool> send(DictationEvent event);
    QCoro::Task<> start(SessionDestination destination);

    // Effects.
    QCoro::Task<> captureTarget();
    QCoro::Task<> startSession();
    QCoro::Task<> stopAndFinalize();
    QCoro::Task<> prepareFinal(QString text);
    QCoro::Task<> insert(QString text);
    QCoro::Task<> cancelActiveSession();
    void releaseCompletedSession();
    void forgetSessionFields();

    // Collaborator errors into one event, at most the documented incidents, and a handler.
    QCoro::Task<> handle(std::exception_ptr error, QUuid sessionIdentifier, DiagnosticStage stage,
        DictationFailure fallback);

    // Callbacks of the capture and the client, the pump and the timer.
    void receiveAudioLevel(double level, QUuid sessionIdentifier);
    QCoro::Task<> receivePartial(QString text, QUuid sessionIdentifier);
    QCoro::Task<> receiveOrganizing(QUuid sessionIdentifier);
    Task<> makePumpTask(std::shared_ptr<DictationAudioPump> pump, std::shared_ptr<DictationStreamingServing> client,
        QUuid sessionIdentifier);
    void armMaximumDuration(QUuid sessionIdentifier);
    QCoro::Task<> maximumDurationReached(QUuid sessionIdentifier);
    void audioBudgetReached(QUuid sessionIdentifier);

    static QCoro::Task<> deliverPartial(QPointer<AppCoordinator> self, QUuid sessionIdentifier, QString text);
    static QCoro::Task<> deliverOrganizing(QPointer<AppCoordinator> self, QUuid sessionIdentifier);
    static QCoro::Task<> runPump(QPointer<AppCoordinator> self, std::shared_ptr<DictationAudioPump> pump,
        std::shared_ptr<DictationStreamingServing> client, QUuid sessionIdentifier, std::stop_token token);
    static QCoro::Task<> runMaximumDurationTimer(QPointer<AppCoordinator> self, QUuid sessionIdentifier,
        std::shared_ptr<DictationClock> clock, Clock::Instant deadline, std::stop_token token);
    static QCoro::Task<bool> runCancellation(QPointer<AppCoordinator> self);

    // Whether the dictation an operation started with is still the current one.
    bool isCurrent(const std::optional<QUuid>& startIdentifier) const
    {
        return m_sessionIdentifier == startIdentifier;
    }

    void publishState(DictationState state);
    void publishAudioLevel(std::optional<double> level);
    void publishFallbackReason(std::optional<RealtimeFallbackReason> reason);
    void publishVoiceTestResultText(std::optional<QString> text);
    void resetAudioLevelSmoother();

    // Published.
    DictationState m_state;
    DictationMode m_mode;
    std::optional<QString> m_voiceTestResultText;
    std::optional<double> m_audioLevel;
    std::optional<RealtimeFallbackReason> m_completionTextOptimizationFallbackReason;

    const AppDependencies m_dependencies;
    const AuthenticationInvalidationHandler m_authenticationInvalidationHandler;
    const std::shared_ptr<DiagnosticIncidentRecording> m_diagnosticRecorder;
    const QuotaExhaustionHandler m_quotaExhaustionHandler;

    // The current dictation.
    std::optional<QUuid> m_sessionIdentifier;
    quint64 m_lifecycleGeneration = 0;
    std::shared_ptr<DictationStreamingServing> m_client;
    std::shared_ptr<DictationAudioCapturing> m_capture;
    std::optional<DictationTarget> m_target;
    std::shared_ptr<DictationAudioPump> m_audioPump;
    Task<> m_pumpTask;
    Task<> m_maximumDurationTask;
    Task<bool> m_cancellationTask;
    int m_cancellationTaskGeneration = 0;
    SessionDestination m_sessionDestination = SessionDestination::insertion;
    VantroAudioLevelSmoother m_audioLevelSmoother;
    // When the capture of the current dictation started: its maximum duration counts
    // from here, so the recording cannot outgrow the session's audio budget.
    std::optional<Clock::Instant> m_captureStartedAt;
    bool m_audioBudgetReached = false;
};

} // namespace vantro
