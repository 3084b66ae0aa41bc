/*
 * Decides which authentication failures become diagnostic incidents and passes those to the
 * recorder with the current time. One method picks out protocol violations by the service, the
 * other takes what is left after service errors, cancellations and a keyring the user did not
 * make. Their conditions exclude each other, so passing the same error to both records at most one
 * incident.
 */
#include "Product/AuthenticationIncidentReporter.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Product/AuthenticationFailureMessage.h"
#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/WallClock.h"

namespace vantro {

AuthenticationIncidentReporter::AuthenticationIncidentReporter(
    std::shared_ptr<DiagnosticIncidentRecording> recorder, std::shared_ptr<WallClock> wallClock)
    : m_recorder(std::move(recorder))
    , m_wallClock(std::move(wallClock))
{
}

void AuthenticationIncidentReporter::recordProtocolViolationIfNeeded(
    const std::exception_ptr& error, DiagnosticStage stage) const
{
    const auto authentication = exceptionAs<AuthenticationServiceError>(error);
    if (!authentication || authentication->code() != AuthenticationServiceError::Code::protocolViolation)
        return;
    m_recorder->record(
        { DiagnosticCategory::authentication, std::nullopt, stage, DiagnosticCode::protocolViolation },
        m_wallClock->currentDateTime());
}

// Works by exclusion: an error of an unknown type is recorded under the caller's code. A locked or
// unavailable keyring is recorded too, since only noKeyring is skipped.
void AuthenticationIncidentReporter::recordLocalStateFailureIfNeeded(
    const std::exception_ptr& error, DiagnosticStage stage, DiagnosticCode code) const
{
    if (exceptionAs<AuthenticationServiceError>(error) || exceptionAs<CancellationError>(error))
        return;
    // A keyring the user chose not to make is nothing to report.
    if (AuthenticationFailureMessage::isKeyringNeeded(error))
        return;
    m_recorder->record(
        { DiagnosticCategory::authentication, std::nullopt, stage, code }, m_wallClock->currentDateTime());
}

} // namespace vantro
