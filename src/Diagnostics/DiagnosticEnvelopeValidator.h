#pragma once

#include "Diagnostics/DiagnosticEnvelopeValidationError.h"
#include "Diagnostics/DiagnosticReportEnvelope.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

namespace vantro {

// Decides whether a report may be cached or sent. Nothing is repaired: the first failed check
// throws its DiagnosticEnvelopeValidationError. Stateless; any thread.
class DiagnosticEnvelopeValidator {
public:
    DiagnosticEnvelopeValidator() = delete;

    static constexpr qsizetype maximumEncodedBytes = 65536;
    static constexpr qsizetype maximumEvents = 20;
    static constexpr qint64 retentionSeconds = 604800;
    static constexpr qint64 consentLeewaySeconds = 300;

    // Returns the compact encoding the size was measured on, so a caller sends exactly the
    // bytes that passed.
    static QByteArray validate(const DiagnosticReportEnvelope& envelope, const QDateTime& now);

    // 1 to 64 bytes, two to four dot-separated parts of ASCII digits, none empty.
    static bool isNumericDottedVersion(QStringView text);
    // 1 to maximumLength bytes of ASCII digits.
    static bool isASCIIInteger(QStringView text, qsizetype maximumLength);
};

} // namespace vantro
