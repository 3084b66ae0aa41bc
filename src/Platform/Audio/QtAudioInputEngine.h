#pragma once

#include "Platform/Audio/AudioInputEngine.h"

#include <QAudioDevice>
#include <QAudioFormat>

namespace vantro {

class QtAudioInputWorker;

// Records one input device through Qt Multimedia (PulseAudio or PipeWire underneath).
// The QAudioSource lives on a thread of its own, which also runs the tap, so the main
// event loop never carries audio. The device is opened in its preferred format; converting
// it is the caller's business.
class QtAudioInputEngine final : public AudioInputEngine {
public:
    // The engine for the input whose QAudioDevice::id() equals `deviceUID`, or nullptr.
    static std::shared_ptr<AudioInputEngine> create(const QString& deviceUID);
    static AudioInputEngineFactory factory();

    QtAudioInputEngine(const QAudioDevice& device, const QAudioFormat& format);
    QtAudioInputEngine(const QtAudioInputEngine&) = delete;
    QtAudioInputEngine& operator=(const QtAudioInputEngine&) = delete;
    ~QtAudioInputEngine() override;

    std::optional<AudioFormat> inputFormat() const override { return m_format; }
    void installTap(std::size_t framesPerBuffer, Tap tap) override;
    void removeTap() override;
    QCoro::Task<bool> start() override;
    void stop() override;

private:
    QAudioDevice m_device;
    QAudioFormat m_qtFormat;
    std::optional<AudioFormat> m_format;
    std::unique_ptr<QThread> m_thread;
    QtAudioInputWorker* m_worker = nullptr; // lives on m_thread, deleted when it ends
};

} // namespace vantro
