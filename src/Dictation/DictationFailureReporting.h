#pragma once

#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Dictation/DictationFailureMapping.h"
#include "Dictation/DictationStepOutcome.h"
#include "Domain/DictationAvailability.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Where a dictation's failures leave their trace and reach the product: the diagnostic
// incidents a collaborator's error stands for, and the product's handlers for a lost
// session or a used-up allowance. The engine sends the failure's event in between.
class DictationFailureReporting {
public:
    // Told, after the engine has become unavailable, why the session is no longer valid.
    using AuthenticationInvalidationHandler = std::function<QCoro::Task<>(DictationAvailability)>;
    // Told when the service refused a dictation because the allowance is used up.
    using QuotaExhaustionHandler = std::function<QCoro::Task<>()>;

    DictationFailureReporting(std::shared_ptr<DiagnosticIncidentRecording> recorder,
        QuotaExhaustionHandler quotaExhaustionHandler,
        AuthenticationInvalidationHandler authenticationInvalidationHandler);

    // The engine's answer to `failure` of the dictation `sessionIdentifier`, its incidents
    // already recorded.
    DictationFailureMapping record(const DictationStepFailure& failure, QUuid sessionIdentifier) const;
    // Records a final result that breaks the protocol.
    void recordProtocolViolation(QUuid sessionIdentifier) const;

    // Calls the product's handler that `mapping` names, if any; `availability` is that of
    // the mapping's event when it names the authentication handler.
    QCoro::Task<> tellProduct(
        DictationFailureMapping::Handler handler, std::optional<DictationAvailability> availability) const;

private:
    const std::shared_ptr<DiagnosticIncidentRecording> m_recorder;
    const QuotaExhaustionHandler m_quotaExhaustionHandler;
    const AuthenticationInvalidationHandler m_authenticationInvalidationHandler;
};

} // namespace vantro
