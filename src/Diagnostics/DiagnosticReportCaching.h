#pragma once

#include "Diagnostics/DiagnosticReportEnvelope.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vantro {

// The one report the user agreed to send, kept until it is delivered or discarded so a retry
// sends exactly the same report.
class DiagnosticReportCaching {
public:
    virtual ~DiagnosticReportCaching() = default;

    // Validates and stores the report unless one is already stored (the first one stays).
    virtual QCoro::Task<> saveIfAbsent(DiagnosticReportEnvelope envelope) = 0;
    // The stored report after the shape check, strict decoding and validation; nothing when
    // none is stored.
    virtual QCoro::Task<std::optional<DiagnosticReportEnvelope>> load() = 0;
    // Removes the stored report (a missing one is success).
    virtual QCoro::Task<> remove() = 0;
    // The same removal at launch: a report left by an earlier run is never sent.
    virtual QCoro::Task<> purgeOnLaunch() = 0;
};

} // namespace vantro
