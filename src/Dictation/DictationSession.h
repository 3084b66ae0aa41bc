#pragma once

#include "Dictation/DictationAudioPump.h"
#include "Domain/DictationLatency.h"
#include "Domain/DictationTarget.h"
#include "Domain/DictationAudioCapturing.h"
#include "Domain/DictationStreamingServing.h"
#include "Support/Clock.h"
#include "Support/Task.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

// Everything one dictation holds while it runs: its identity, where its text goes, the
// captured target, the capture and the streaming client, the audio pump and the tasks that
// work for it (pump, maximum-duration timer, the deadline of a wait for the service).
//
// The engine keeps exactly one while a dictation is active and destroys it when the
// dictation ends, however it ends. An operation suspended for a dictation holds a QPointer
// to its session and, after every await, goes on only while the session still exists: "the
// current dictation" and "this object is alive" are one and the same.
//
// Destroying it stops its tasks and abandons the capture and the client it still holds, so
// nothing of a dictation outlives it, also when the engine itself goes away in the middle
// of one: the microphone is released and the connection closed. Those two are told at the
// next turn of the event loop, never inside the destructor, so no collaborator code runs
// while the engine is being torn down. The engine's own endings take the capture and the
// client out first (cancelled and awaited in order, or released without a call).
//
// Main thread only.
class DictationSession final : public QObject {
public:
    enum class Destination {
        insertion, // the text is written into the captured target
        voiceTest, // no target; the text is published as the voice-test result
    };

    DictationSession(QUuid identifier, Destination destination);
    ~DictationSession() override;

    DictationSession(const DictationSession&) = delete;
    DictationSession& operator=(const DictationSession&) = delete;

    QUuid identifier() const { return m_identifier; }
    Destination destination() const { return m_destination; }

    // None in a voice test, or when no target could be captured.
    std::optional<DictationTarget> target;
    std::shared_ptr<DictationAudioCapturing> capture;
    std::shared_ptr<DictationStreamingServing> client;
    // Reads the capture's frames from the start of the recording on.
    std::shared_ptr<DictationAudioPump> audioPump;
    // Hands the pump's frames to the client once the session streams.
    Task<> pumpTask;
    Task<> maximumDurationTask;
    // Bounds the wait for the streaming service in progress (its acknowledgement of the
    // start, or the final result once the end of the audio was announced): stops
    // `serviceWait` when the deadline passes. One wait at a time.
    Task<> serviceDeadlineTask;
    // The token of that wait; stopped by the deadline, or when the session is destroyed.
    std::shared_ptr<std::stop_source> serviceWait;
    // When the capture started: the maximum duration counts from here, so the recording
    // cannot outgrow the session's audio budget.
    std::optional<Clock::Instant> captureStartedAt;
    bool audioBudgetReached = false;
    // When the path from the final text to the target passed each of its steps.
    DictationLatency latency;

    // Replaces the maximum-duration timer, cancelling the one running.
    void replaceMaximumDurationTask(Task<> task);
    // Cancels the maximum-duration timer and forgets it.
    void stopMaximumDuration();

private:
    static QCoro::Task<> abandon(
        std::shared_ptr<DictationAudioCapturing> capture, std::shared_ptr<DictationStreamingServing> client);

    const QUuid m_identifier;
    const Destination m_destination;
};

} // namespace vantro
