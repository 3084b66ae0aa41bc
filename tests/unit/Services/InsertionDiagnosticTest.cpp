/*
 * Pins what an insertion event leaves in the log, the round trip between an event and its raw
 * value, and when two capture outcomes count as equal. The recorder test writes every event
 * through a real recorder while a log capture held by its fixture is alive, then compares the
 * captured lines with a table, position by position. Table order and event order must therefore
 * stay the same. The other two tests work on plain values and need no capture.
 */
#include "Domain/DictationTargetCaptureOutcome.h"
#include "Services/InsertionDiagnosticEvent.h"
#include "Services/SystemInsertionDiagnosticRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

using test::LoggedLine;

// Hands out the capture's own list by reference, without a copy, so tests in this file can read it
// without reaching into the fixture.
std::vector<LoggedLine>& loggedLines()
{
    return test::LogCapture::lines();
}

// GoogleTest builds a new fixture object for each test, so the capture is in place before the body
// records anything and is gone before the next test.
class SystemInsertionDiagnosticRecorderTest : public testing::Test {
private:
    test::LogCapture m_capture;
};

// Every event in declaration order with the exact line it writes.
constexpr const char* expectedLines[] = {
    "stage=security_gate event=capture_authorization_failed",
    "stage=security_gate event=capture_secure_input",
    "stage=focused_target_capture event=capture_frontmost_invalid",
    "stage=focused_target_capture event=capture_own_process",
    "stage=focused_target_capture event=capture_focused_process_changed",
    "stage=focused_target_capture event=capture_focused_element_unavailable",
    "stage=focused_target_capture event=capture_target_unsupported",
    "stage=focused_target_capture event=capture_system_paste_capability_accepted",
    "stage=focused_target_capture event=capture_succeeded",
    "stage=focused_target_capture event=capture_window_fallback_succeeded",
    "stage=focused_target_capture event=accessibility_preparation_started",
    "stage=target_continuity event=insertion_empty_text",
    "stage=target_continuity event=insertion_target_missing",
    "stage=target_continuity event=insertion_target_identity_mismatch",
    "stage=security_gate event=insertion_secure_input",
    "stage=target_continuity event=insertion_frontmost_changed",
    "stage=target_continuity event=insertion_focused_process_changed",
    "stage=target_continuity event=insertion_current_target_unsupported",
    "stage=clipboard_transaction event=insertion_transaction_busy",
    "stage=event_delivery event=direct_ax_succeeded",
    "stage=event_delivery event=paste_fallback_started",
    "stage=clipboard_transaction event=pasteboard_snapshot_failed",
    "stage=clipboard_transaction event=pasteboard_write_failed",
    "stage=event_delivery event=paste_event_failed",
    "stage=event_delivery event=paste_accepted",
};

TEST_F(SystemInsertionDiagnosticRecorderTest, WritesTheStageAndEventOfEveryEventAtTheDefaultLevel)
{
    // Fixes the table's length at compile time: a line added or removed there has to be matched by
    // this number.
    static_assert(std::size(expectedLines) == 25);
    SystemInsertionDiagnosticRecorder recorder;
    for (const InsertionDiagnosticEvent event : allInsertionDiagnosticEvents())
        recorder.record(event);

    // This has to be an assertion that stops the test, because the loop below indexes the captured
    // lines by the table's size and would read past the end if fewer had been written.
    ASSERT_EQ(loggedLines().size(), std::size(expectedLines));
    for (size_t index = 0; index < std::size(expectedLines); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(loggedLines()[index].text, QString::fromLatin1(expectedLines[index]));
        EXPECT_EQ(loggedLines()[index].category, u"com.halvorane.Vantro.text-insertion"_s);
        EXPECT_EQ(loggedLines()[index].type, QtInfoMsg);
    }
}

TEST(InsertionDiagnosticEventTest, RawValuesAreDistinctAndReadBack)
{
    // The round trip also proves the raw values distinct: if two events shared one, reading it
    // back could give only one of them and the other would fail.
    for (const InsertionDiagnosticEvent event : allInsertionDiagnosticEvents()) {
        SCOPED_TRACE(QString(rawValue(event)).toStdString());
        EXPECT_EQ(insertionDiagnosticEventFromRawValue(rawValue(event)), event);
    }
    // Reading back is an exact match: the enumerator's own spelling and a trailing space both give
    // no event.
    EXPECT_EQ(insertionDiagnosticEventFromRawValue("captureSucceeded"_L1), std::nullopt);
    EXPECT_EQ(insertionDiagnosticEventFromRawValue("capture_succeeded "_L1), std::nullopt);
}

TEST(DictationTargetCaptureOutcomeTest, CapturedOutcomesAreEqualOnlyWithTheSameIdentifierAndProcess)
{
    const QUuid id = QUuid::createUuid();
    // Each unequal captured outcome below differs from this one in a single part, the process (43
    // for 42) or the identifier, so neither part can drop out of the comparison unnoticed.
    const auto captured = DictationTargetCaptureOutcome::captured({ id, 42 });
    EXPECT_EQ(captured, DictationTargetCaptureOutcome::captured({ id, 42 }));
    EXPECT_NE(captured, DictationTargetCaptureOutcome::captured({ id, 43 }));
    EXPECT_NE(captured, DictationTargetCaptureOutcome::captured({ QUuid::createUuid(), 42 }));
    EXPECT_NE(captured, DictationTargetCaptureOutcome::unavailable());
    EXPECT_NE(DictationTargetCaptureOutcome::unavailable(), DictationTargetCaptureOutcome::blocked());
    EXPECT_EQ(DictationTargetCaptureOutcome::blocked(), DictationTargetCaptureOutcome::blocked());
    // Stops the test here if there is no target, since the next line dereferences it.
    ASSERT_NE(captured.target(), std::nullopt);
    EXPECT_EQ(captured.target()->processIdentifier, 42);
    EXPECT_EQ(DictationTargetCaptureOutcome::blocked().target(), std::nullopt);
}

} // namespace
} // namespace vantro
