#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"

#include <QDir>
#include <QJsonArray>
#include <QList>
#include <QString>

namespace vantro {

// The diagnostic-report operation of the local service: a consented report arrives without
// credentials, is kept byte for byte as "report-N.json" in the state directory and answered
// with a diagnostic number; the same report again is answered as a replay with the same
// number, another report under a known report id as a conflict.
class EmulatedDiagnosticReports {
public:
    static constexpr qsizetype maximumBytes = 64 * 1024;

    explicit EmulatedDiagnosticReports(QDir stateDirectory);

    LoopbackHttpResponse respond(const LoopbackHttpRequest& request);
    // One record per report received: its id, number and file.
    QJsonArray reports() const;

private:
    struct Report {
        QString reportId;
        QString diagnosticNumber;
        QString receivedAt;
        QString path;
        QByteArray body;
    };

    QDir m_stateDirectory;
    QList<Report> m_reports;
};

} // namespace vantro
