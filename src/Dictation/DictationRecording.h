#pragma once

#include "Dictation/AppDependencies.h"
#include "Dictation/DictationEngineLink.h"
#include "Dictation/DictationSession.h"
#include "Dictation/DictationStepOutcome.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <exception>

namespace vantro {

// One dictation's recording, from its start to the moment the user (or a limit) ends it.
//
// The start, in order: checks that the microphone can be used, restores a streaming
// session, starts the capture (the session's audio pump reads its frames from then on) and
// starts the streaming client within its deadline; then it hands the pump's frames to the
// client, tells the engine that the session started and arms the maximum duration.
// Whatever it opens goes into the session at once, so the session's teardown releases it
// however the dictation ends.
//
// While it runs, what the capture, the client, the pump and the timer report reaches the
// engine on the main thread, for the dictation it belongs to, and only while the engine
// exists. The recording ends at its maximum duration, counted from the start of the
// capture, or as soon as the pump has sent all the audio a dictation may send.
//
// Every step goes on after an await only while its session exists. Main thread only.
class DictationRecording {
public:
    // How long the streaming service may take to acknowledge a dictation, counted from the
    // start of the capture; then the dictation fails at its start as if the service were
    // unreachable. An acknowledgement normally comes within a second; waiting longer would
    // leave the microphone open and the user looking at "Connecting" with a shortcut that
    // does nothing until it ends.
    static constexpr std::chrono::seconds startTimeout { 10 };

    DictationRecording(const AppDependencies& dependencies, DictationEngineReference engine);

    // Starts the session's recording. Returns once the engine was told that the session
    // started or why it could not, or at once when the session went meanwhile.
    QCoro::Task<> start(QPointer<DictationSession> session) const;

private:
    QCoro::Task<DictationStepOutcome<>> open(QPointer<DictationSession> session) const;
    QCoro::Task<DictationStepOutcome<>> startStreaming(
        QPointer<DictationSession> session, DictationStreamingSession streaming) const;
    void armMaximumDuration(DictationSession& session) const;

    static DictationAudioLevelHandler audioLevelReport(
        DictationEngineReference engine, QUuid sessionIdentifier);
    // Sends `event` for the dictation `sessionIdentifier` while it is current.
    static QCoro::Task<> report(
        DictationEngineReference engine, QUuid sessionIdentifier, DictationEvent event);
    static QCoro::Task<> reportPumpFailure(
        DictationEngineReference engine, QUuid sessionIdentifier, std::exception_ptr error);

    const AppDependencies& m_dependencies;
    const DictationEngineReference m_engine;
};

} // namespace vantro
