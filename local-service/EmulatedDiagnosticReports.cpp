#include "EmulatedDiagnosticReports.h"

#include "ServiceResponses.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

namespace vantro {
namespace {

using namespace ServiceResponses;

LoopbackHttpResponse invalid(int status = 400)
{
    return json(status, error("DIAGNOSTIC_INVALID", QStringLiteral("诊断信息格式无效")));
}

// The report's outline: exactly the request's keys, the format version, UUID identifiers
// and an incident that names its category, stage and code. The closer rules are the
// client's to keep; this is enough to refuse something that is no report.
bool isReport(const QJsonObject& report)
{
    static const QSet<QString> keys { QStringLiteral("schemaVersion"), QStringLiteral("reportId"),
        QStringLiteral("installationId"), QStringLiteral("consent"), QStringLiteral("occurredAt"),
        QStringLiteral("app"), QStringLiteral("system"), QStringLiteral("service"),
        QStringLiteral("incident"), QStringLiteral("events") };
    const QStringList present = report.keys();
    if (QSet<QString>(present.begin(), present.end()) != keys)
        return false;
    const auto isUuid = [&](const char* key) {
        const QString text = report.value(QLatin1String(key)).toString();
        return text.size() == 36 && !QUuid::fromString(text).isNull();
    };
    const QJsonObject incident = report.value(QStringLiteral("incident")).toObject();
    return report.value(QStringLiteral("schemaVersion")) == QJsonValue(1) && isUuid("reportId")
        && isUuid("installationId") && report.value(QStringLiteral("events")).isArray()
        && incident.value(QStringLiteral("category")).isString()
        && incident.value(QStringLiteral("stage")).isString()
        && incident.value(QStringLiteral("code")).isString();
}

QString diagnosticNumber()
{
    static constexpr char alphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    QString number = QStringLiteral("RV-");
    for (int i = 0; i < 8; ++i)
        number.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]));
    return number;
}

} // namespace

EmulatedDiagnosticReports::EmulatedDiagnosticReports(QDir stateDirectory)
    : m_stateDirectory(std::move(stateDirectory))
{
}

LoopbackHttpResponse EmulatedDiagnosticReports::respond(const LoopbackHttpRequest& request)
{
    if (request.method != "POST")
        return LoopbackHttpResponse::status(404);
    if (request.body.size() > maximumBytes)
        return invalid(413);
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject() || !isReport(document.object()))
        return invalid();
    const QString reportId = document.object().value(QStringLiteral("reportId")).toString();

    const auto answer = [](int status, const Report& report) {
        return json(status,
            { { QStringLiteral("diagnosticNumber"), report.diagnosticNumber },
                { QStringLiteral("reportId"), report.reportId },
                { QStringLiteral("receivedAt"), report.receivedAt } });
    };
    for (const Report& known : m_reports) {
        if (known.reportId != reportId)
            continue;
        if (known.body != request.body)
            return json(409, error("REPORT_ID_CONFLICT", QStringLiteral("诊断报告编号冲突")));
        return answer(200, known);
    }
    Report report { reportId, diagnosticNumber(), instant(QDateTime::currentDateTimeUtc()),
        m_stateDirectory.filePath(QStringLiteral("report-%1.json").arg(m_reports.size())), request.body };
    QFile file(report.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size())
        return json(503, error("SERVICE_UNAVAILABLE", QStringLiteral("问题暂时无法发送，请稍后重试")));
    m_reports.append(report);
    return answer(201, report);
}

QJsonArray EmulatedDiagnosticReports::reports() const
{
    QJsonArray all;
    for (const Report& report : m_reports) {
        all.append(QJsonObject { { QStringLiteral("reportId"), report.reportId },
            { QStringLiteral("diagnosticNumber"), report.diagnosticNumber },
            { QStringLiteral("path"), report.path } });
    }
    return all;
}

} // namespace vantro
