#pragma once

#include "Diagnostics/DiagnosticTimestamp.h"

#include <QString>
#include <QUuid>

namespace vantro {

// The service's acknowledgement of a report: the report number it issued (the form is
// checked by the upload service), the report it acknowledges and when it received it.
struct DiagnosticReportSuccess {
    QString diagnosticNumber;
    QUuid reportId;
    DiagnosticTimestamp receivedAt;

    friend bool operator==(const DiagnosticReportSuccess&, const DiagnosticReportSuccess&) = default;
};

} // namespace vantro
