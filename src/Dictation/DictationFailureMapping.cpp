/*
 * Rethrows a stored exception to learn its type and translates it, together with the step that
 * failed, into incidents, one event and a handler choice. Capture and streaming errors go on to a
 * switch over their codes, which takes the incidents gathered so far and may add one. Nothing is
 * recorded or sent here; the caller acts on the returned value. An error with no more precise
 * meaning ends as the caller's fallback failure.
 */
#include "Dictation/DictationFailureMapping.h"

#include "Audio/AudioCaptureError.h"
#include "Authentication/AuthenticationServiceError.h"
#include "CustomAI/CustomAIDiagnosticError.h"
#include "Domain/AppDependencyError.h"
#include "Streaming/RealtimeDictationError.h"

#include <optional>

namespace vantro {

namespace {

using Handler = DictationFailureMapping::Handler;

// Stages at which an error of no recognised type is put down to the capture, so that anyOther()
// adds an incident for it.
bool isCaptureStage(DiagnosticStage stage)
{
    return stage == DiagnosticStage::capturePreflight || stage == DiagnosticStage::captureStart
        || stage == DiagnosticStage::audioPump;
}

DictationFailureMapping failed(std::vector<DiagnosticIncident> incidents, DictationFailure failure,
    Handler handler = Handler::none)
{
    return { std::move(incidents), DictationEvent::sessionFailed(failure), handler };
}

// Pairs the event with the authentication handler because the engine reads the event's
// availability exactly when that handler is set.
DictationFailureMapping unavailable(DictationAvailability availability)
{
    return { {}, DictationEvent::becameUnavailable(availability), Handler::authenticationInvalidation };
}

DictationFailureMapping mapCapture(const AudioCaptureError& error, std::vector<DiagnosticIncident> incidents,
    QUuid taskId, DiagnosticStage stage, DictationFailure fallback)
{
    using Code = AudioCaptureError::Code;
    // Keeps the fallback as the failure shown and puts the precise cause in the incident only. It
    // moves the list out, so a call must be the last use of it.
    auto withIncident = [&](DiagnosticCode code) {
        incidents.push_back({ DiagnosticCategory::dictation, taskId, stage, code });
        return failed(std::move(incidents), fallback);
    };
    switch (error.code()) {
    case Code::invalidState:
        return withIncident(DiagnosticCode::captureInternalFailure);
    case Code::microphoneUnavailable:
        return failed(std::move(incidents), fallback);
    case Code::conversionUnavailable:
    case Code::conversionFailed:
        return withIncident(DiagnosticCode::audioConversionFailed);
    case Code::frameBufferOverflow:
        return withIncident(DiagnosticCode::audioBufferOverflow);
    // This code and the next two name their own failure, so the fallback is ignored and no
    // incident is added.
    case Code::calibrationRequired:
        return failed(std::move(incidents), DictationFailure::microphoneCalibrationRequired);
    case Code::inputDeviceChanged:
        return failed(std::move(incidents), DictationFailure::inputDeviceChanged);
    case Code::nearSpeechNotDetected:
        return failed(std::move(incidents), DictationFailure::nearSpeechNotDetected);
    }
    // Reached only by a value that no case names. Without a default label, the compiler can warn
    // when a new code lacks a case.
    return failed(std::move(incidents), fallback);
}

DictationFailureMapping mapRealtime(const RealtimeDictationError& error, std::vector<DiagnosticIncident> incidents,
    QUuid taskId, DiagnosticStage stage, DictationFailure fallback)
{
    using Code = RealtimeDictationError::Code;
    auto protocolViolation = [&] {
        incidents.push_back({ DiagnosticCategory::dictation, taskId, stage, DiagnosticCode::protocolViolation });
        return failed(std::move(incidents), DictationFailure::protocolViolation);
    };
    // An unavailability carries no incident of its own; one recorded by the
    // session-restore rule stays.
    auto lost = [&](DictationAvailability availability) {
        // unavailable() starts with an empty list, so the incidents gathered earlier are put back.
        // For example, sessionExpired at the session-restore stage keeps its localStateReadFailed
        // incident beside the becameUnavailable event.
        auto mapping = unavailable(availability);
        mapping.incidents = std::move(incidents);
        return mapping;
    };
    switch (error.code()) {
    // A wrong state or a bad audio frame on this side is reported just like a violation by the
    // service.
    case Code::invalidState:
    case Code::invalidAudioFrame:
    case Code::protocolViolation:
        return protocolViolation();
    case Code::audioLimitExceeded:
        return failed(std::move(incidents), DictationFailure::audioLimitExceeded);
    case Code::authRequired:
        return lost(DictationAvailability::authenticationRequired);
    case Code::sessionReplaced:
        return lost(DictationAvailability::sessionReplaced);
    case Code::sessionExpired:
        return lost(DictationAvailability::sessionExpired);
    case Code::accountDisabled:
        return lost(DictationAvailability::accountDisabled);
    case Code::tooManyRequests:
        return failed(std::move(incidents), DictationFailure::tooManyRequests);
    // Unlike tooManyRequests, this also asks for the quota handler.
    case Code::billingQuotaExhausted:
        return failed(std::move(incidents), DictationFailure::billingQuotaExhausted, Handler::quotaExhaustion);
    case Code::serviceUnavailable:
        return failed(std::move(incidents), DictationFailure::serviceUnavailable);
    case Code::finalTimeout:
        return failed(std::move(incidents), DictationFailure::finalTimeout);
    case Code::cancelled:
        return failed(std::move(incidents), fallback);
    }
    return failed(std::move(incidents), fallback);
}

} // namespace

DictationFailureMapping DictationFailureMapping::map(
    std::exception_ptr error, QUuid taskId, DiagnosticStage stage, DictationFailure fallback)
{
    // A failure to read the stored session that is not the session's own error.
    std::vector<DiagnosticIncident> incidents;
    // Must run before the list is moved into a mapping; at other stages it does nothing.
    auto sessionRestoreIncident = [&] {
        if (stage == DiagnosticStage::sessionRestore)
            incidents.push_back({ DiagnosticCategory::authentication, taskId, DiagnosticStage::sessionRestore,
                DiagnosticCode::localStateReadFailed });
    };
    auto anyOther = [&] {
        if (isCaptureStage(stage))
            incidents.push_back(
                { DiagnosticCategory::dictation, taskId, stage, DiagnosticCode::captureInternalFailure });
        return failed(std::move(incidents), fallback);
    };

    try {
        // Needs a non-null exception pointer. The first matching catch wins, so the catch-all
        // stays last.
        std::rethrow_exception(error);
    } catch (const AppDependencyError&) {
        // An unusable access token counts as missing sign-in, and no incident is added even at the
        // session-restore stage.
        return unavailable(DictationAvailability::authenticationRequired);
    } catch (const AuthenticationServiceError& authentication) {
        if (authentication.code() == AuthenticationServiceError::Code::protocolViolation)
            return failed({ { DiagnosticCategory::authentication, taskId, stage, DiagnosticCode::protocolViolation } },
                DictationFailure::protocolViolation);
        // Skips the session-restore rule: at that stage, such an error gives the fallback and no
        // incident.
        return anyOther();
    } catch (const CustomAIDiagnosticError& custom) {
        // The error brings its own category, stage and code, so the stage passed in is not used.
        return failed({ { custom.category(), taskId, custom.stage(), custom.code() } }, fallback);
    } catch (const AudioCaptureError& capture) {
        sessionRestoreIncident();
        return mapCapture(capture, std::move(incidents), taskId, stage, fallback);
    } catch (const RealtimeDictationError& realtime) {
        sessionRestoreIncident();
        return mapRealtime(realtime, std::move(incidents), taskId, stage, fallback);
    } catch (...) {
        // The two rules never both add an incident, as session restore is no capture stage: there
        // the result holds localStateReadFailed, at captureStart captureInternalFailure, each with
        // the fallback.
        sessionRestoreIncident();
        return anyOther();
    }
}

} // namespace vantro
