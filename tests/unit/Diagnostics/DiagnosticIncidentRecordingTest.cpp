/*
 * Checks what reaches a recorder through the short overloads of record, and how incidents and
 * events compare. A spy overrides the four-argument form and stores each call's arguments, so the
 * first test reads the filled-in values back in call order. The second test leaves the spy out and
 * compares values directly.
 */
#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Diagnostics/DiagnosticEvent.h"

#include <gtest/gtest.h>
#include <vector>

namespace vantro {
namespace {

struct RecordedCall {
    DiagnosticIncident incident;
    QDateTime occurredAt;
    std::optional<qint64> durationMs;
    std::optional<qint64> httpStatus;
};

// Overriding one overload hides the inherited ones of the same name, so the using-declaration
// brings the short forms back for calls made on the spy itself.
class SpyRecorder : public DiagnosticIncidentRecording {
public:
    using DiagnosticIncidentRecording::record;

    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
        std::optional<qint64> durationMs, std::optional<qint64> httpStatus) override
    {
        calls.push_back({ incident, occurredAt, durationMs, httpStatus });
    }

    std::vector<RecordedCall> calls;
};

const DiagnosticIncident streamFailure {
    DiagnosticCategory::dictation,
    QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}")),
    DiagnosticStage::streamFinish,
    DiagnosticCode::protocolViolation,
};

TEST(DiagnosticIncidentRecordingTest, ConvenienceFormsLeaveMeasurementsEmpty)
{
    SpyRecorder recorder;
    // Calling through the base reference exercises the interface as its users see it: the short
    // forms have to end in the virtual four-argument one for the spy to store anything.
    DiagnosticIncidentRecording& recording = recorder;
    const QDateTime occurredAt(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

    recording.record(streamFailure, occurredAt);
    // The form without a time takes the current one itself, so the test can just bracket it: the
    // stored time must lie between before and after, both ends included.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    recording.record(streamFailure);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    recording.record(streamFailure, occurredAt, 120, 503);

    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].incident, streamFailure);
    EXPECT_EQ(recorder.calls[0].occurredAt, occurredAt);
    EXPECT_EQ(recorder.calls[0].durationMs, std::nullopt);
    EXPECT_EQ(recorder.calls[0].httpStatus, std::nullopt);

    EXPECT_GE(recorder.calls[1].occurredAt, before);
    EXPECT_LE(recorder.calls[1].occurredAt, after);
    EXPECT_EQ(recorder.calls[1].durationMs, std::nullopt);
    EXPECT_EQ(recorder.calls[1].httpStatus, std::nullopt);

    // Comparing an optional with a plain number also fails when the optional is empty.
    EXPECT_EQ(recorder.calls[2].durationMs, 120);
    EXPECT_EQ(recorder.calls[2].httpStatus, 503);
}

TEST(DiagnosticIncidentRecordingTest, IncidentsAndEventsCompareMemberWise)
{
    DiagnosticIncident withoutTask = streamFailure;
    withoutTask.taskId.reset();
    EXPECT_NE(withoutTask, streamFailure);
    DiagnosticIncident otherCode = streamFailure;
    otherCode.code = DiagnosticCode::audioBufferOverflow;
    EXPECT_NE(otherCode, streamFailure);

    const DiagnosticEvent event { *DiagnosticTimestamp::fromRawValue(u"2026-03-01T08:00:00.000Z"),
        DiagnosticCategory::dictation, std::nullopt, DiagnosticStage::audioPump,
        DiagnosticCode::audioBufferOverflow, std::nullopt, std::nullopt };
    DiagnosticEvent withDuration = event;
    EXPECT_EQ(withDuration, event);
    // Out-of-range measurements are a report's concern; an event holds them as given.
    withDuration.durationMs = -5;
    EXPECT_NE(withDuration, event);
}

} // namespace
} // namespace vantro
