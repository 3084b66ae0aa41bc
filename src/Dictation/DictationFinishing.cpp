#include "Dictation/DictationFinishing.h"

#include "Dictation/DictationServiceDeadline.h"
#include "Dictation/DictationServiceWait.h"
#include "Support/Attempt.h"
#include "Support/Spawn.h"
#include "Support/Unicode.h"

#include <optional>

namespace vantro {

DictationFinishing::DictationFinishing(const AppDependencies& dependencies)
    : m_dependencies(dependencies)
{
}

bool DictationFinishing::isAcceptable(const DictationStreamingResult& result)
{
    if (!Unicode::isNonEmptyAfterTrimming(result.text))
        return false;
    const bool fallbackMode = result.mode == RealtimeFinalResultMode::verbatimFallback;
    return fallbackMode == result.fallbackReason.has_value();
}

QCoro::Task<DictationStepOutcome<DictationStreamingResult>> DictationFinishing::finalize(
    QPointer<DictationSession> session) const
{
    using Outcome = DictationStepOutcome<DictationStreamingResult>;
    const auto capture = session->capture;
    const auto client = session->client;
    const auto isCurrent = [&session] { return !session.isNull(); };

    session->stopMaximumDuration();

    co_await capture->stop();
    if (!session)
        co_return Outcome::stale();

    // Every frame recorded before the stop reaches the client before the final result is
    // asked for.
    if (session->pumpTask.isValid()) {
        const Task<> pump = session->pumpTask;
        QCoro::Task<Attempt<void>> draining = attempt(pump.result(), isCurrent);
        const Attempt<void> drained = co_await std::move(draining);
        if (drained.stale())
            co_return Outcome::stale();
        if (drained.failed())
            co_return Outcome::failed(
                drained.error(), DiagnosticStage::audioPump, DictationFailure::captureUnavailable);
    }

    const Task<DictationStreamingResult> finishing
        = spawn([client](std::stop_token) { return client->finishResult(); });
    if (!session) // the client's callbacks run inside the call
        co_return Outcome::stale();
    // A service that stays silent after the end of the audio must not keep the dictation
    // waiting for ever: past the deadline it ends as a lost connection would. The wait also
    // ends when the session goes. (A result that is there at once needs no deadline.)
    const std::stop_token wait = finishing.isFinished() ? std::stop_token()
                                                        : armServiceDeadline(*session, m_dependencies.clock,
                                                            m_dependencies.clock->now() + finalResultTimeout);
    QCoro::Task<Attempt<DictationStreamingResult>> waiting
        = attempt(awaitServiceAnswer(finishing, wait), isCurrent);
    Attempt<DictationStreamingResult> answered = co_await std::move(waiting);
    if (answered.stale())
        co_return Outcome::stale();
    session->serviceDeadlineTask.cancel();
    if (answered.failed())
        co_return Outcome::failed(
            answered.error(), DiagnosticStage::streamFinish, DictationFailure::serviceUnavailable);
    session->latency.mark(DictationLatency::Step::finalText);
    co_return Outcome::done(std::move(answered).value());
}

QCoro::Task<DictationStepOutcome<DictationEvent>> DictationFinishing::prepare(
    QPointer<DictationSession> session, QString text, DictationMode mode) const
{
    using Outcome = DictationStepOutcome<DictationEvent>;
    std::optional<QString> prepared;
    try {
        QCoro::Task<QString> preparing = m_dependencies.finalPreparer->prepare(text, mode);
        prepared = co_await std::move(preparing);
    } catch (...) {
        // The dictionary could not be applied: the transcript goes on unchanged; nothing
        // is recorded.
    }
    if (!session)
        co_return Outcome::stale();
    session->latency.mark(DictationLatency::Step::textPrepared);
    if (prepared && Unicode::isNonEmptyAfterTrimming(*prepared))
        co_return Outcome::done(DictationEvent::finalPrepared(std::move(*prepared)));
    co_return Outcome::done(DictationEvent::finalPreparedWithFallback(std::move(text)));
}

QCoro::Task<DictationStepOutcome<bool>> DictationFinishing::paste(
    QPointer<DictationSession> session, QString text) const
{
    const std::shared_ptr<DictationTargetHandling> handler = m_dependencies.targetHandler;
    const bool written = co_await handler->insert(text, *session->target);
    if (!session)
        co_return DictationStepOutcome<bool>::stale();
    handler->markInsertionSteps(session->latency);
    co_return DictationStepOutcome<bool>::done(written);
}

} // namespace vantro
