#pragma once

#include "Audio/VantroAudioLevelSmoother.h"
#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Diagnostics/DiagnosticStage.h"
#include "Dictation/AppDependencies.h"
#include "Dictation/DictationEngineLink.h"
#include "Dictation/DictationFailureReporting.h"
#include "Dictation/DictationFinishing.h"
#include "Dictation/DictationPress.h"
#include "Dictation/DictationRecording.h"
#include "Dictation/DictationSession.h"
#include "Dictation/DictationStepOutcome.h"
#include "Dictation/SharedRequest.h"
#include "Domain/DictationEvent.h"
#include "Domain/DictationMode.h"
#include "Domain/DictationState.h"
#include "Domain/RealtimeFallbackReason.h"
#include "Support/Clock.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

// The session engine: runs one dictation at a time from the shortcut press to the inserted
// text. Commands and collaborator callbacks become DictationEvents; the reducer decides;
// the engine publishes the new state and performs the returned effects, one after the
// other, through its collaborators. Every asynchronous result is compared with the
// dictation it belongs to and dropped once that dictation is no longer current.
//
// What a dictation holds lives in its DictationSession, which the engine destroys when
// the dictation ends; an operation suspended for it goes on only while it exists. Every
// coroutine of the engine checks after each await that the engine still exists, so the
// engine may be destroyed at any suspension point: its session then abandons the capture
// and the client, and the suspended operations return without touching anything.
//
// The engine decides and publishes; DictationPress says what a press does in each state.
// The steps that talk to collaborators are its parts: DictationRecording starts a
// recording and carries what it reports to the engine, DictationFinishing takes the text
// from the final result to the target, DictationFailureReporting records failures and
// tells the product, DictationSessionEnding lets a session's collaborators go in order.
// The parts hold no state of a dictation and decide nothing: they hand what they learn to
// the engine through its DictationEngineLink, or return how their step ended.
//
// Main thread only. Published values are announced by their signals after each
// assignment, also when the value did not change.
class AppCoordinator : public QObject, private DictationEngineLink {
    Q_OBJECT

public:
    using AuthenticationInvalidationHandler = DictationFailureReporting::AuthenticationInvalidationHandler;
    using QuotaExhaustionHandler = DictationFailureReporting::QuotaExhaustionHandler;

    AppCoordinator(AppDependencies dependencies, DictationState initialState, DictationMode mode,
        std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder,
        QuotaExhaustionHandler quotaExhaustionHandler,
        AuthenticationInvalidationHandler authenticationInvalidationHandler, QObject* parent = nullptr);
    ~AppCoordinator() override;

    const DictationState& state() const { return m_state; }
    DictationMode mode() const { return m_mode; }
    const std::optional<QString>& voiceTestResultText() const { return m_voiceTestResultText; }
    // The dictation whose states the engine reports (the last one started) is a voice test:
    // it writes into no application.
    bool reportsVoiceTest() const { return m_nextDestination == SessionDestination::voiceTest; }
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
    // The steps of the last dictation that reached its target's insertion, from its final
    // text to the restored clipboard; all empty before the first.
    const DictationLatency& lastDictationLatency() const { return m_lastLatency; }

    // How long the engine waits for the final result once the end of the audio was
    // announced (DictationFinishing), and for the service's acknowledgement of a dictation,
    // counted from the start of the capture (DictationRecording).
    static constexpr std::chrono::seconds finalResultTimeout = DictationFinishing::finalResultTimeout;
    static constexpr std::chrono::seconds streamStartTimeout = DictationRecording::startTimeout;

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
    using SessionDestination = DictationSession::Destination;

    // The engine as its parts see it (DictationEngineLink).
    bool isCurrent(QUuid sessionIdentifier) const override
    {
        return m_session && m_session->identifier() == sessionIdentifier;
    }
    DictationMode streamingMode() const override
    {
        return m_mode;
    }
    // The event loop: every event enters here. Returns whether it was handled.
    QCoro::Task<bool> send(DictationEvent event) override;
    // A collaborator's error: its incidents, one event, and the product's handler.
    QCoro::Task<> handle(DictationStepFailure failure, QUuid sessionIdentifier) override;
    void receiveAudioLevel(double level, QUuid sessionIdentifier) override;

    QCoro::Task<> press(DictationPress::Source source);
    QCoro::Task<> start(SessionDestination destination);
    static QCoro::Task<bool> runCancellation(QPointer<AppCoordinator> self);

    // Effects.
    QCoro::Task<> captureTarget();
    QCoro::Task<> startSession();
    QCoro::Task<> stopAndFinalize();
    QCoro::Task<> prepareFinal(QString text);
    QCoro::Task<> insert(QString text);
    QCoro::Task<> cancelActiveSession();
    void releaseCompletedSession();
    // Destroys the current session and publishes the per-dictation values as reset.
    void endSession();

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
    const DictationFailureReporting m_failureReporting;
    const DictationRecording m_recording;
    const DictationFinishing m_finishing;

    // The current dictation, if any.
    std::unique_ptr<DictationSession> m_session;
    DictationLatency m_lastLatency;
    quint64 m_lifecycleGeneration = 0;
    SharedRequest<bool> m_cancellation;
    // Where the text of the next dictation goes; taken over by its session.
    SessionDestination m_nextDestination = SessionDestination::insertion;
    VantroAudioLevelSmoother m_audioLevelSmoother;
};

} // namespace vantro
