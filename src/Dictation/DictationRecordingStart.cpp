#include "Dictation/DictationRecordingStart.h"

#include "Dictation/DictationServiceDeadline.h"
#include "Dictation/DictationServiceWait.h"
#include "Support/Attempt.h"
#include "Support/Spawn.h"

namespace vantro {

using Outcome = DictationStepOutcome<>;

DictationRecordingStart::DictationRecordingStart(const AppDependencies& dependencies)
    : m_dependencies(dependencies)
{
}

QCoro::Task<Outcome> DictationRecordingStart::open(
    QPointer<DictationSession> session, Reports reports, std::function<DictationMode()> mode) const
{
    // The session's owner outlives the session, so while the session exists this object
    // does too; every await below is followed by that check.
    const std::shared_ptr<DictationAudioCapturing> capture = m_dependencies.captureFactory();
    session->capture = capture;
    const auto isCurrent = [&session] { return !session.isNull(); };

    QCoro::Task<Attempt<void>> preflighting = attempt(capture->preflight(), isCurrent);
    const Attempt<void> preflight = co_await std::move(preflighting);
    if (preflight.stale())
        co_return Outcome::stale();
    if (preflight.failed())
        co_return Outcome::failed(
            preflight.error(), DiagnosticStage::capturePreflight, DictationFailure::captureUnavailable);

    QCoro::Task<Attempt<DictationStreamingSession>> restoring
        = attempt(m_dependencies.streamingSessionFactory(), isCurrent);
    Attempt<DictationStreamingSession> restored = co_await std::move(restoring);
    if (restored.stale())
        co_return Outcome::stale();
    if (restored.failed())
        co_return Outcome::failed(
            restored.error(), DiagnosticStage::sessionRestore, DictationFailure::serviceUnavailable);
    DictationStreamingSession streaming = std::move(restored).value();
    session->client = streaming.client;

    // The maximum duration counts from the start of the recording.
    session->captureStartedAt = m_dependencies.clock->now();
    QCoro::Task<Attempt<std::shared_ptr<DictationAudioFrameStream>>> capturing
        = attempt(capture->start(std::move(reports.audioLevel)), isCurrent);
    Attempt<std::shared_ptr<DictationAudioFrameStream>> frames = co_await std::move(capturing);
    if (frames.stale())
        co_return Outcome::stale();
    if (frames.failed())
        co_return Outcome::failed(
            frames.error(), DiagnosticStage::captureStart, DictationFailure::captureUnavailable);
    // Frames are read from now on, while the client is still starting.
    session->audioPump = std::make_shared<DictationAudioPump>(std::move(frames).value());
    QCoro::Task<Outcome> streamingStart
        = startStreaming(session, std::move(streaming), std::move(reports), std::move(mode));
    co_return co_await std::move(streamingStart);
}

QCoro::Task<Outcome> DictationRecordingStart::startStreaming(QPointer<DictationSession> session,
    DictationStreamingSession streaming, Reports reports, std::function<DictationMode()> mode) const
{
    const std::shared_ptr<DictationStreamingServing> client = streaming.client;
    const auto isCurrent = [&session] { return !session.isNull(); };
    const RealtimeSessionMode sessionMode
        = mode() == DictationMode::verbatim ? RealtimeSessionMode::verbatim : RealtimeSessionMode::smart;
    const Task<> starting = spawn(
        [client, accessToken = streaming.accessToken, sessionMode, onPartial = std::move(reports.partial),
            onOrganizing = std::move(reports.organizing)](std::stop_token) mutable {
            return client->start(accessToken, sessionMode, std::move(onPartial), std::move(onOrganizing));
        });
    if (!session) // the client's reports run inside the call
        co_return Outcome::stale();
    // A service that never acknowledges must not hold the microphone open and the user at
    // "Connecting" for ever: past the deadline, counted from the start of the capture, the
    // dictation fails as if the service could not be reached. The wait also ends when the
    // session goes.
    const std::stop_token wait = starting.isFinished()
        ? std::stop_token()
        : armServiceDeadline(*session, m_dependencies.clock, *session->captureStartedAt + timeout);
    QCoro::Task<Attempt<void>> waiting = attempt(awaitServiceAnswer(starting, wait), isCurrent);
    const Attempt<void> started = co_await std::move(waiting);
    if (started.stale())
        co_return Outcome::stale();
    session->serviceDeadlineTask.cancel();
    if (started.failed())
        co_return Outcome::failed(
            started.error(), DiagnosticStage::streamStart, DictationFailure::serviceUnavailable);
    co_return Outcome::done();
}

} // namespace vantro
