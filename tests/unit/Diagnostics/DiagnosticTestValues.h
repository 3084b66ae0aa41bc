/*
 * Supplies fixed times, events and a complete report for the diagnostics tests. The values depend
 * on each other: the event, the incident, the consent and sampleNow follow in that order, so
 * changing one time can make the sample invalid for tests that validate it.
 */
#pragma once

#include "Diagnostics/DiagnosticReportEnvelope.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

namespace vantro::test {

// Arguments left out are zero, so utc(2026, 3, 1) is midnight UTC at the start of that day.
inline QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

// The text must be canonical, with three fraction digits and a Z, because the optional is
// dereferenced directly.
inline DiagnosticTimestamp stamp(const char* text)
{
    return *DiagnosticTimestamp::fromRawValue(QString::fromLatin1(text));
}

// Has no task, unlike the incident in sampleEnvelope. The duration and status stay absent unless
// given.
inline DiagnosticEvent sampleEvent(const DiagnosticTimestamp& at,
    DiagnosticCode code = DiagnosticCode::pasteEventFailed, std::optional<qint64> durationMs = std::nullopt,
    std::optional<qint64> httpStatus = std::nullopt)
{
    return DiagnosticEvent { .occurredAt = at,
        .category = DiagnosticCategory::insertion,
        .taskId = std::nullopt,
        .stage = DiagnosticStage::eventDelivery,
        .code = code,
        .durationMs = durationMs,
        .httpStatus = httpStatus };
}

// A valid report: incident at 10:00, consent at 10:05 on 2026-03-01, one event in between.
inline DiagnosticReportEnvelope sampleEnvelope()
{
    DiagnosticReportEnvelope envelope;
    envelope.schemaVersion = 1;
    envelope.reportId = QUuid::fromString(QStringLiteral("6f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b"));
    envelope.installationId = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d"));
    envelope.consent = { .promptVersion = 1, .confirmedAt = stamp("2026-03-01T10:05:00.000Z") };
    envelope.occurredAt = stamp("2026-03-01T10:00:00.000Z");
    envelope.app = { .version = QStringLiteral("1.2.0"),
        .build = QStringLiteral("42"),
        .locale = DiagnosticLocale::zhHans,
        .architecture = DiagnosticArchitecture::x86_64 };
    envelope.system = { .macOSVersion = QStringLiteral("6.1.0"),
        .microphone = DiagnosticPermissionState::authorized,
        .accessibility = DiagnosticPermissionState::denied };
    envelope.service = { .mode = DiagnosticServiceMode::vantroCloud };
    envelope.incident = { .category = DiagnosticCategory::dictation,
        .taskId = QUuid::fromString(QStringLiteral("abcdef01-2345-4678-9abc-def012345678")),
        .stage = DiagnosticStage::streamStart,
        .code = DiagnosticCode::protocolViolation };
    // Half a second before the incident at 10:00:00.000.
    envelope.events = { sampleEvent(stamp("2026-03-01T09:59:59.500Z")) };
    return envelope;
}

// The moment the sample is validated at: just after consent.
inline QDateTime sampleNow()
{
    // 10:06, one minute after the consent at 10:05.
    return utc(2026, 3, 1, 10, 6);
}

} // namespace vantro::test
