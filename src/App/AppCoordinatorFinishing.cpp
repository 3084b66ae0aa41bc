// The session engine's stop, finalisation, preparation and insertion.
#include "App/AppCoordinator.h"

#include "Support/Unicode.h"

#include <QDateTime>

namespace vantro {

using EventKind = DictationEvent::Kind;

namespace {

// A final result is used only when its text is not blank and it names the verbatim
// fallback exactly when it gives a reason for it.
bool isAcceptable(const DictationStreamingResult& result)
{
    if (!Unicode::isNonEmptyAfterTrimming(result.text))
        return false;
    const bool fallbackMode = result.mode == RealtimeFinalResultMode::verbatimFallback;
    return fallbackMode == result.fallbackReason.has_value();
}

} // namespace

QCoro::Task<> AppCoordinator::stopAndFinalize()
{
    if (!m_sessionIdentifier || !m_capture || !m_client) {
        co_await send(DictationEvent::sessionFailed(DictationFailure::serviceUnavailable));
        co_return;
    }
    const std::optional<QUuid> startIdentifier = m_sessionIdentifier;
    const QUuid identifier = *startIdentifier;
    const auto capture = m_capture;
    const auto client = m_client;

    m_maximumDurationTask.cancel();
    m_maximumDurationTask = {};

    co_await capture->stop();
    if (!isCurrent(startIdentifier))
        co_return;

    // Every frame recorded before the stop reaches the client before the final result is
    // asked for.
    if (m_pumpTask.isValid()) {
        const Task<> pump = m_pumpTask;
        std::exception_ptr pumpError;
        try {
            co_await pump.result();
        } catch (...) {
            pumpError = std::current_exception();
        }
        if (pumpError) {
            if (!isCurrent(startIdentifier))
                co_return;
            co_await handle(pumpError, identifier, DiagnosticStage::audioPump, DictationFailure::captureUnavailable);
            co_return;
        }
    }
    if (!isCurrent(startIdentifier))
        co_return;

    DictationStreamingResult result;
    std::exception_ptr error;
    try {
        result = co_await client->finishResult();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_await handle(error, identifier, DiagnosticStage::streamFinish, DictationFailure::serviceUnavailable);
        co_return;
    }
    if (!isCurrent(startIdentifier))
        co_return;

    if (!isAcceptable(result)) {
        m_diagnosticRecorder->record(
            DiagnosticIncident { DiagnosticCategory::dictation, identifier, DiagnosticStage::streamFinish,
                DiagnosticCode::protocolViolation },
            QDateTime::currentDateTimeUtc());
        co_await send(DictationEvent::sessionFailed(DictationFailure::protocolViolation));
        co_return;
    }
    publishFallbackReason(result.fallbackReason);
    QCoro::Task<bool> sending = send(DictationEvent::finalTranscript(result.text));
    co_await std::move(sending);
}

QCoro::Task<> AppCoordinator::prepareFinal(QString text)
{
    if (!m_sessionIdentifier)
        co_return;
    const std::optional<QUuid> startIdentifier = m_sessionIdentifier;

    std::optional<QString> prepared;
    try {
        QCoro::Task<QString> preparing = m_dependencies.finalPreparer->prepare(text, m_mode);
        prepared = co_await std::move(preparing);
    } catch (...) {
        // The dictionary could not be applied: the transcript goes on unchanged; nothing
        // is recorded.
    }
    if (!isCurrent(startIdentifier))
        co_return;
    QCoro::Task<bool> sending = prepared && Unicode::isNonEmptyAfterTrimming(*prepared)
        ? send(DictationEvent::finalPrepared(std::move(*prepared)))
        : send(DictationEvent::finalPreparedWithFallback(std::move(text)));
    co_await std::move(sending);
}

QCoro::Task<> AppCoordinator::insert(QString text)
{
    if (m_sessionDestination == SessionDestination::voiceTest) {
        publishVoiceTestResultText(std::move(text));
        co_await send(DictationEvent::plain(EventKind::insertionSucceeded));
        co_return;
    }
    if (!m_target) {
        // No target was captured: the text goes to the result-fallback window.
        co_await send(DictationEvent::plain(EventKind::insertionFailed));
        co_return;
    }
    const bool written = m_dependencies.targetHandler->insert(text, *m_target);
    co_await send(DictationEvent::plain(written ? EventKind::insertionSucceeded : EventKind::insertionFailed));
}

} // namespace vantro
