/*
 * Encodes a report envelope, checks it against fixed limits and returns those same bytes if it
 * passes. Encoding comes first because the size check needs its result. The first failed check
 * throws, so the order of the checks decides which code the caller sees.
 */
#include "Diagnostics/DiagnosticEnvelopeValidator.h"

#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Support/JsonEncodingError.h"

namespace vantro {
namespace {

using Code = DiagnosticEnvelopeValidationError::Code;

[[noreturn]] void fail(Code code)
{
    throw DiagnosticEnvelopeValidationError(code);
}

// True for empty text, so callers rule that out themselves. Digits of other scripts are refused.
bool isAsciiDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The instant of a canonical timestamp, or the timestamp error.
QDateTime instantOf(const DiagnosticTimestamp& timestamp)
{
    if (!DiagnosticTimestamp::isCanonical(timestamp.rawValue()))
        fail(Code::timestamp);
    const QDateTime date = timestamp.date();
    if (!date.isValid())
        fail(Code::timestamp);
    return date;
}

} // namespace

bool DiagnosticEnvelopeValidator::isNumericDottedVersion(QStringView text)
{
    const qsizetype bytes = text.toUtf8().size();
    if (bytes < 1 || bytes > 64)
        return false;
    const auto parts = text.split(u'.');
    if (parts.size() < 2 || parts.size() > 4)
        return false;
    // Splitting keeps empty parts, so "14.5" passes while "14." and "1..2" fail here; "14" already
    // failed on the part count.
    for (QStringView part : parts) {
        if (part.isEmpty() || !isAsciiDigits(part))
            return false;
    }
    return true;
}

// Limits the length, not the value, and accepts leading zeros, as in "007".
bool DiagnosticEnvelopeValidator::isASCIIInteger(QStringView text, qsizetype maximumLength)
{
    const qsizetype bytes = text.toUtf8().size();
    return bytes >= 1 && bytes <= maximumLength && isAsciiDigits(text);
}

QByteArray DiagnosticEnvelopeValidator::validate(
    const DiagnosticReportEnvelope& envelope, const QDateTime& now)
{
    QByteArray encoded;
    try {
        encoded = DiagnosticJSONCodec::encode(envelope);
    } catch (const JsonEncodingError&) {
        // An envelope that cannot be encoded is reported under the timestamp code.
        fail(Code::timestamp);
    }
    if (encoded.size() > maximumEncodedBytes)
        fail(Code::encodedTooLarge);
    if (envelope.schemaVersion != 1)
        fail(Code::schemaVersion);
    if (envelope.consent.promptVersion != 1)
        fail(Code::promptVersion);
    if (!isNumericDottedVersion(envelope.app.version))
        fail(Code::appVersion);
    if (!isASCIIInteger(envelope.app.build, 18))
        fail(Code::build);
    if (!isNumericDottedVersion(envelope.system.macOSVersion))
        fail(Code::macOSVersion);
    if (envelope.events.size() > maximumEvents)
        fail(Code::eventCount);

    const QDateTime occurredAt = instantOf(envelope.occurredAt);
    const QDateTime confirmedAt = instantOf(envelope.consent.confirmedAt);
    // Equal instants pass, and the confirmation may lie ahead of `now` by up to the leeway.
    if (occurredAt > confirmedAt || confirmedAt > now.addSecs(consentLeewaySeconds))
        fail(Code::timeOrdering);
    // An incident exactly as old as the retention period still passes.
    if (occurredAt < now.addSecs(-retentionSeconds))
        fail(Code::incidentExpired);

    for (const DiagnosticEvent& event : envelope.events) {
        // Events are held against the confirmation only, so one may be later than the incident
        // itself.
        if (instantOf(event.occurredAt) > confirmedAt)
            fail(Code::timeOrdering);
        // An absent duration is skipped; 0 and 3600000 ms, one hour, are both accepted.
        if (event.durationMs && (*event.durationMs < 0 || *event.durationMs > 3600000))
            fail(Code::duration);
        if (event.httpStatus && (*event.httpStatus < 100 || *event.httpStatus > 599))
            fail(Code::httpStatus);
    }
    return encoded;
}

} // namespace vantro
