#pragma once

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vantro::test {

// The two ends of "the microphone opens within 300 ms of the press", both on the wall clock in
// milliseconds.

// The moments the audio server announced a recording stream (`pactl subscribe`), stamped by a
// shell as each line arrives, so the test's own event loop plays no part in them.
class RecordingStarts {
public:
    RecordingStarts();
    ~RecordingStarts();
    RecordingStarts(const RecordingStarts&) = delete;
    RecordingStarts& operator=(const RecordingStarts&) = delete;

    static qint64 now();
    // The first recording that started at or after `since`, waiting up to `bound` for it.
    std::optional<qint64> firstSince(qint64 since, std::chrono::milliseconds bound = std::chrono::seconds(2));

private:
    QProcess m_process;
    QStringList m_lines;
};

// Control+Alt+Space pressed and released from this process through XTest; the moment the key
// events left for the X server. Sent from a process already running, the press has no program
// start in front of it.
qint64 pressShortcutNow();

} // namespace vantro::test
