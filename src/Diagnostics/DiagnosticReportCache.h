#pragma once

#include "Diagnostics/DiagnosticReportCaching.h"
#include "Support/WallClock.h"
#include "Support/Worker.h"

#include <QString>

#include <memory>

namespace vantro {

// "consented-report.json". Operations run one at a time on the store's own thread. Failures:
// DiagnosticEnvelopeValidationError, DiagnosticReportShapeError, JsonDecodingError,
// SecureFileError (oversized above 65,536 bytes).
class DiagnosticReportCache final : public DiagnosticReportCaching {
public:
    DiagnosticReportCache(QString directory, std::shared_ptr<const WallClock> clock);

    QCoro::Task<> saveIfAbsent(DiagnosticReportEnvelope envelope) override;
    QCoro::Task<std::optional<DiagnosticReportEnvelope>> load() override;
    QCoro::Task<> remove() override;
    QCoro::Task<> purgeOnLaunch() override;

    static QString fileName() { return QStringLiteral("consented-report.json"); }

private:
    QString m_directory;
    std::shared_ptr<const WallClock> m_clock;
    Worker m_worker;
};

} // namespace vantro
