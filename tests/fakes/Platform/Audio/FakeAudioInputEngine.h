#pragma once

#include "Platform/Audio/AudioInputEngine.h"

#include <QByteArray>

#include <mutex>

namespace vantro {

// An audio input that plays what a test scripts: buffers of any format, delivered to the
// tap on the thread that calls deliver(), as a real engine delivers on its own thread.
class FakeAudioInputEngine final : public AudioInputEngine {
public:
    explicit FakeAudioInputEngine(std::optional<AudioFormat> format);

    // What start() does before it answers; by default it answers `startSucceeds` at once.
    // A test can hold the start at a gate here.
    std::function<QCoro::Task<bool>()> onStart;
    bool startSucceeds = true;

    std::optional<AudioFormat> inputFormat() const override { return m_format; }
    void installTap(std::size_t framesPerBuffer, Tap tap) override;
    void removeTap() override;
    QCoro::Task<bool> start() override;
    void stop() override;

    // Passes `bytes` (interleaved PCM in the input format) to the tap if the engine runs
    // and has one; answers whether the tap was called. Any thread.
    bool deliver(const QByteArray& bytes);
    // The same for a buffer in any format, as a misbehaving device might send.
    bool deliver(const AudioFormat& format, const QByteArray& bytes);

    bool isRunning() const;
    bool hasTap() const;
    std::size_t requestedFramesPerBuffer() const;
    int startCount() const;
    int stopCount() const;

private:
    std::optional<AudioFormat> m_format;
    // Held while the tap runs, so removeTap()/stop() wait for a delivery in progress.
    mutable std::recursive_mutex m_mutex;
    Tap m_tap;
    std::size_t m_framesPerBuffer = 0;
    bool m_running = false;
    int m_startCount = 0;
    int m_stopCount = 0;
};

} // namespace vantro
