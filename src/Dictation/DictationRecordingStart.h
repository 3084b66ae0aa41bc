#pragma once

#include "Dictation/AppDependencies.h"
#include "Dictation/DictationSession.h"
#include "Dictation/DictationStepOutcome.h"
#include "Domain/DictationMode.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>

namespace vantro {

// Opens one dictation's recording, in order: checks that the microphone can be used,
// restores a streaming session, starts the capture (the session's audio pump reads its
// frames from then on) and starts the streaming client within its deadline.
//
// Whatever it opens goes into the session at once, so the session's teardown releases it
// however the dictation ends. After every await it goes on only while the session exists;
// a session that went makes the step stale. It sends no event: the engine decides what the
// outcome means.
class DictationRecordingStart {
public:
    // How long the streaming service may take to acknowledge a dictation, counted from the
    // start of the capture; then the dictation fails at its start as if the service were
    // unreachable. An acknowledgement normally comes within a second; waiting longer would
    // leave the microphone open and the user looking at "Connecting" with a shortcut that
    // does nothing until it ends.
    static constexpr std::chrono::seconds timeout { 10 };

    // What the capture and the client report while the dictation runs. The level comes on
    // the audio thread; the other two on any thread.
    struct Reports {
        DictationAudioLevelHandler audioLevel;
        DictationPartialHandler partial;
        DictationOrganizingHandler organizing;
    };

    explicit DictationRecordingStart(const AppDependencies& dependencies);

    // Done once the client acknowledged the dictation. `mode` is asked when the client
    // starts, so a mode chosen while the capture was starting counts.
    QCoro::Task<DictationStepOutcome<>> open(
        QPointer<DictationSession> session, Reports reports, std::function<DictationMode()> mode) const;

private:
    // The second half: the client's start with its deadline.
    QCoro::Task<DictationStepOutcome<>> startStreaming(QPointer<DictationSession> session,
        DictationStreamingSession streaming, Reports reports, std::function<DictationMode()> mode) const;

    const AppDependencies& m_dependencies;
};

} // namespace vantro
