#pragma once

#include "Platform/Audio/AudioInputEngine.h"

#include <QByteArray>

#include <memory>

namespace vantro {

class PulseAudioConnection;

// Records one PulseAudio source (PipeWire serves the same protocol) through libpulse, on
// the application's one PulseAudioConnection: the connection's loop thread reads the stream
// and runs the tap, so the application's event loop never carries audio.
//
// The stream is opened in the source's own rate, channel count and sample encoding, so
// the server converts nothing, and it is pinned to that source: when the user picks
// another default input the recording is not moved behind the capture's back (the
// capture notices the change itself and ends the recording).
//
// Qt Multimedia's PulseAudio input was used here first; under the address sanitizer its
// reading thread and its own main loop deadlocked on the loop's lock whenever the server
// moved a running stream to a new default source.
class PulseAudioInputEngine final : public AudioInputEngine {
public:
    // The engine for the source named `sourceName`, or nullptr when the server cannot be
    // reached or has no such source. Waits for the server's answer: call it on a worker
    // (RecordingSession does), never on the main thread.
    static std::shared_ptr<AudioInputEngine> create(
        std::shared_ptr<PulseAudioConnection> connection, const QString& sourceName);
    static AudioInputEngineFactory factory(std::shared_ptr<PulseAudioConnection> connection);

    PulseAudioInputEngine(const PulseAudioInputEngine&) = delete;
    PulseAudioInputEngine& operator=(const PulseAudioInputEngine&) = delete;
    ~PulseAudioInputEngine() override;

    std::optional<AudioFormat> inputFormat() const override;
    void installTap(std::size_t framesPerBuffer, Tap tap) override;
    void removeTap() override;
    QCoro::Task<bool> start() override;
    void stop() override;

    struct State;

private:
    explicit PulseAudioInputEngine(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace vantro
