#pragma once

#include "Audio/VantroInputDeviceIdentity.h"
#include "Platform/Audio/AudioInputEngine.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class RecordingSink;
class VantroInputDeviceProviding;
class Worker;

// One recording at a time of the current default input, feeding a sink: the start, the
// stop, the cancel and the races between them, shared by the dictation capture and the
// calibration source. Main thread, except where a comment says otherwise.
//
// Reading the default device and opening its input may wait on the audio server (a stalled
// server answers after libpulse's 30 s time-out), so both run on a Worker thread; the main
// thread never waits on the server.
//
// Lock order, outermost first (a thread holding one lock only ever takes locks below it):
//   1. the audio server's loop lock (PulseLoopLock): held by the loop thread while it runs a
//      tap, and briefly by the main thread in installTap/removeTap/stop;
//   2. the sink's lock (the pipelines' m_lock): taken inside the tap, and by finish();
//   3. leaf locks: a chunk's lock, an AsyncChannel's mutex, the default-source snapshot.
// The session's own lock is a leaf too and is never held while calling the engine, the
// sink or the worker, so ending a recording never nests under it.
class RecordingSession {
public:
    // Builds the sink for the device and format that opened; runs on the main thread. May
    // throw (a format the converter cannot take), which fails the start.
    using SinkFactory = std::function<std::shared_ptr<RecordingSink>(
        const VantroInputDeviceIdentity& device, const AudioFormat& format)>;

    RecordingSession(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
        AudioInputEngineFactory engineFactory, std::shared_ptr<Worker> worker,
        std::size_t tapFramesPerBuffer);
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;
    // Ends the recording with CancellationError; a start under way throws CancellationError.
    ~RecordingSession();

    // The default input now, read on the worker. Throws Task3AudioCaptureError
    // (microphoneUnavailable) when there is none.
    QCoro::Task<VantroInputDeviceIdentity> currentDevice();

    // Opens the default input and starts it feeding the sink `makeSink` builds. Throws
    // Task3AudioCaptureError: invalidState while another recording or start is under way,
    // inputDeviceChanged when the default input is not `expectedDeviceUID`,
    // microphoneUnavailable when it cannot be named, does not exist or does not open;
    // whatever `makeSink` throws; CancellationError after cancel(). A finish() that arrives
    // during the start ends the sink with its error and the start returns normally, with
    // the input off.
    QCoro::Task<> start(std::optional<QString> expectedDeviceUID, SinkFactory makeSink);

    // Ends the recording, or the start under way: stops the input, then finishes the sink
    // with `error` (none: normally). Does nothing when idle. Any thread.
    void finish(std::exception_ptr error);

    // finish() with CancellationError; a start under way throws CancellationError and
    // leaves no input running.
    void cancel();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vantro
