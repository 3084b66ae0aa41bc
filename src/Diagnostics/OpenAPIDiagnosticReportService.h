#pragma once

#include "API/APIClientConfiguration.h"
#include "API/DeferredTLSConfiguration.h"
#include "API/DiagnosticReportAPIClient.h"
#include "Diagnostics/DiagnosticReportServing.h"
#include "Support/WallClock.h"

#include <QUrl>

#include <memory>

namespace vantro {

// Sends a consented report to the cloud service's report operation, anonymously: the client
// it is built with adds no credentials, and the production client runs over a network manager
// of its own without cookies, cache or credentials, following no redirect, verifying TLS,
// waiting at most 15 s for data and 20 s in all. The report is validated again before
// anything is sent, and the body sent is exactly the compact encoding the validator measured.
// The answer is checked strictly: a report number of the wrong form is never passed on.
//
// Failures: DiagnosticEnvelopeValidationError (nothing sent), DiagnosticReportServiceError,
// CancellationError.
class OpenAPIDiagnosticReportService final : public DiagnosticReportServing {
public:
    // Compact, slashes unescaped, so the client writes the bytes the validator measured.
    static APIClientConfiguration clientConfiguration();

    OpenAPIDiagnosticReportService(
        std::shared_ptr<DiagnosticReportAPIClient> client, std::shared_ptr<const WallClock> clock);

    // The production service on the API's origin. `ssl` is for tests that trust their own CA;
    // peer verification stays on whatever it says. Left alone, the system's default is read
    // when the first report is sent.
    static std::shared_ptr<OpenAPIDiagnosticReportService> production(
        QUrl serverURL, std::shared_ptr<const WallClock> clock, DeferredTLSConfiguration ssl = {});

    QCoro::Task<DiagnosticReportSuccess> submit(DiagnosticReportEnvelope envelope) override;

    // The request the API client sends for validated report bytes; throws when the bytes do
    // not map onto it exactly.
    static Components::Schemas::DiagnosticReportRequest generatedRequest(const QByteArray& encodedEnvelope);
    // The acknowledgement of a success body; protocolViolation for a malformed identifier or a
    // report number not of the form "RV-" and eight of 23456789ABCDEFGHJKLMNPQRSTUVWXYZ.
    static DiagnosticReportSuccess success(const Components::Schemas::DiagnosticReportSuccess& body);

private:
    std::shared_ptr<DiagnosticReportAPIClient> m_client;
    std::shared_ptr<const WallClock> m_clock;
};

} // namespace vantro
