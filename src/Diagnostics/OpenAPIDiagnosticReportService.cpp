/*
 * Submits one report and turns every outcome into a success value or a typed error. The envelope
 * is validated to bytes, the bytes are decoded into the generated request type, and that request
 * goes through the API client; the answer's kind then picks between checking a success body and
 * throwing. Validation and mapping happen before the first suspension, so a report that fails them
 * never reaches the client. Apart from the client and the clock, a submission keeps no state, and
 * nothing is retried here.
 */
#include "Diagnostics/OpenAPIDiagnosticReportService.h"

#include "API/Client.h"
#include "API/NetworkAPITransport.h"
#include "Diagnostics/DiagnosticEnvelopeValidator.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Diagnostics/DiagnosticReportServiceError.h"
#include "Support/CancellationError.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QRegularExpression>

namespace vantro {
namespace {

using Code = DiagnosticReportServiceError::Code;
using Output = Operations::CreateDiagnosticReport::Output;

// Being noreturn, it can end a switch case or a guard without a return or break after it.
[[noreturn]] void fail(Code code)
{
    throw DiagnosticReportServiceError(code);
}

} // namespace

APIClientConfiguration OpenAPIDiagnosticReportService::clientConfiguration()
{
    APIClientConfiguration configuration;
    configuration.jsonWriting = JsonWriter::Options { .escapeSlashes = false, .prettyPrinted = false };
    return configuration;
}

OpenAPIDiagnosticReportService::OpenAPIDiagnosticReportService(
    std::shared_ptr<DiagnosticReportAPIClient> client, std::shared_ptr<const WallClock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{
}

std::shared_ptr<OpenAPIDiagnosticReportService> OpenAPIDiagnosticReportService::production(
    QUrl serverURL, std::shared_ptr<const WallClock> clock, DeferredTLSConfiguration ssl)
{
    // The inactivity limit is the shorter one: a server that falls silent is given up after 15 s,
    // while one that keeps trickling data is still cut off at 20 s.
    NetworkAPITransport::Options options;
    options.inactivityTimeout = std::chrono::seconds(15);
    options.totalTimeout = std::chrono::seconds(20);
    options.sslConfiguration = std::move(ssl);
    auto transport = std::make_shared<NetworkAPITransport>(options);
    auto client = std::make_shared<Client>(std::move(serverURL), clientConfiguration(), std::move(transport));
    return std::make_shared<OpenAPIDiagnosticReportService>(std::move(client), std::move(clock));
}

Components::Schemas::DiagnosticReportRequest OpenAPIDiagnosticReportService::generatedRequest(
    const QByteArray& encodedEnvelope)
{
    JsonDecodingOptions options;
    // Dates get the strict timestamp reader: "2026-03-01T08:15:30Z" is a valid ISO date but has 20
    // characters instead of 24, so decoding throws.
    options.dateReader = [](const QString& text) {
        const std::optional<DiagnosticTimestamp> timestamp = DiagnosticTimestamp::fromRawValue(text);
        if (!timestamp)
            throw JsonDecodingError(JsonDecodingError::Code::dataCorrupted, {},
                QStringLiteral("Diagnostic timestamp is not canonical UTC milliseconds."));
        return timestamp->date();
    };
    auto request = Components::Schemas::DiagnosticReportRequest::decode(
        JsonReader::read(encodedEnvelope, DiagnosticEnvelopeValidator::maximumEncodedBytes, options));
    // The client writes the request again; it must come out as the very bytes validated.
    const APIClientConfiguration configuration = clientConfiguration();
    if (JsonWriter::write(request.encode(configuration.encodingOptions()), configuration.jsonWriting)
        != encodedEnvelope)
        fail(Code::invalidRequest);
    return request;
}

DiagnosticReportSuccess OpenAPIDiagnosticReportService::success(
    const Components::Schemas::DiagnosticReportSuccess& body)
{
    static const QRegularExpression number(QStringLiteral("^RV-[23456789ABCDEFGHJKLMNPQRSTUVWXYZ]{8}$"));
    const std::optional<QUuid> reportId = DiagnosticJSONCodec::uuidFromText(body.reportId);
    if (!reportId)
        fail(Code::protocolViolation);
    if (!number.match(body.diagnosticNumber).hasMatch())
        fail(Code::protocolViolation);
    // fromDate does not refuse a date without canonical text, so the result has to be checked
    // afterwards; a year above 9999 ends here as protocolViolation.
    const DiagnosticTimestamp receivedAt = DiagnosticTimestamp::fromDate(body.receivedAt);
    if (!DiagnosticTimestamp::isCanonical(receivedAt.rawValue()))
        fail(Code::protocolViolation);
    return { .diagnosticNumber = body.diagnosticNumber, .reportId = *reportId, .receivedAt = receivedAt };
}

QCoro::Task<DiagnosticReportSuccess> OpenAPIDiagnosticReportService::submit(DiagnosticReportEnvelope envelope)
{
    // The local copy keeps the client alive across the await, even if this service is destroyed
    // meanwhile.
    const auto client = m_client;
    // This stands outside the try block so that validation errors reach the caller unchanged and
    // are not turned into unavailable.
    const QByteArray encoded = DiagnosticEnvelopeValidator::validate(envelope, m_clock->currentDateTime());
    Operations::CreateDiagnosticReport::Input input;
    input.body.json = generatedRequest(encoded);

    std::optional<Output> output;
    try {
        output = co_await client->createDiagnosticReport(std::move(input));
    } catch (const CancellationError&) {
        // Cancellation must be caught ahead of the catch-all, or a cancelled submission would be
        // reported as an unavailable service.
        throw;
    } catch (...) {
        fail(Code::unavailable);
    }
    switch (output->kind()) {
    case Output::Case::created:
        co_return success(output->created()->body.json);
    case Output::Case::ok:
        co_return success(output->ok()->body.json);
    case Output::Case::tooManyRequests: {
        const auto* throttled = output->tooManyRequests();
        // The header takes precedence over the body: with 30 in the header and 60 in the body the
        // error carries 30; without the header it carries 60.
        throw DiagnosticReportServiceError::rateLimited(
            throttled->headers.retryAfter.value_or(throttled->body.json.retryAfterSeconds));
    }
    case Output::Case::badRequest:
        fail(Code::invalidRequest);
    case Output::Case::conflict:
        fail(Code::conflict);
    case Output::Case::contentTooLarge:
        fail(Code::tooLarge);
    case Output::Case::serviceUnavailable:
        fail(Code::unavailable);
    case Output::Case::undocumented:
        fail(Code::protocolViolation);
    }
    fail(Code::protocolViolation);
}

} // namespace vantro
