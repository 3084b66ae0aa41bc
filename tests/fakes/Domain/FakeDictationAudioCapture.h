#pragma once

#include "Domain/DictationAudioCapturing.h"
#include "Support/AsyncChannel.h"
#include "Support/Clock.h"
#include "Support/FakeCallLog.h"
#include "support/Gate.h"

#include <QByteArray>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace vantro::test {

// The frame stream of a fake capture. Like the real capture it holds at most 16 frames
// for its reader and ends with frameBufferOverflow when another one arrives.
class FakeDictationAudioFrameStream final : public DictationAudioFrameStream {
public:
    static constexpr std::size_t capacity = 16;

    QCoro::Task<std::optional<QByteArray>> next(std::stop_token token) override;

    // Offers a frame; a full buffer ends the stream with frameBufferOverflow.
    void push(QByteArray frame);
    void finish();
    void fail(std::exception_ptr error);
    bool overflowed() const { return m_overflowed; }

private:
    std::shared_ptr<AsyncChannel<QByteArray>> m_channel = std::make_shared<AsyncChannel<QByteArray>>(capacity);
    bool m_overflowed = false;
};

// A DictationAudioCapturing whose every operation can be held at a gate or made to fail,
// and that records its calls ("capture.preflight", "capture.start", "capture.stop",
// "capture.cancel") in a shared log. With a clock attached, a started capture records a
// frame every `frameInterval` of that clock, like a microphone.
class FakeDictationAudioCapture final : public DictationAudioCapturing {
public:
    struct Options {
        Gate* preflightGate = nullptr;
        Gate* startGate = nullptr;
        Gate* stopGate = nullptr;
        Gate* cancelGate = nullptr;
        std::exception_ptr preflightError;
        std::exception_ptr startError;
        // Recording in fake time: a frame of `frameBytes` every `frameInterval`, and on
        // stop a last chunk of `remainderBytes` (the converter's leftover), if any.
        Clock* clock = nullptr;
        std::chrono::milliseconds frameInterval { 100 };
        qsizetype frameBytes = 3200;
        qsizetype remainderBytes = 0;
    };

    FakeDictationAudioCapture(std::shared_ptr<FakeCallLog> log, Options options);

    QCoro::Task<> preflight() override;
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start() override;
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start(DictationAudioLevelHandler onAudioLevel) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;

    FakeDictationAudioFrameStream& stream() { return *m_stream; }
    // Reports a level through the handler given to start().
    QCoro::Task<> reportLevel(double level);
    // Every frame recorded in fake time, in order (copies).
    const std::vector<QByteArray>& recordedFrames() const { return m_recorded; }
    bool isRecording() const { return m_recording; }
    // Stops using the gates of the options: a test calls it before the gates go, since an
    // engine that is destroyed afterwards still cancels its capture.
    void detachGates();

    // The content of the n-th recorded frame: recognisable, even-length.
    static QByteArray makeFrame(int index, qsizetype bytes);

private:
    void scheduleNextFrame();
    void endRecording();

    std::shared_ptr<FakeCallLog> m_log;
    Options m_options;
    std::shared_ptr<FakeDictationAudioFrameStream> m_stream = std::make_shared<FakeDictationAudioFrameStream>();
    DictationAudioLevelHandler m_levelHandler;
    std::unique_ptr<Clock::Alarm> m_nextFrame;
    std::optional<Clock::Instant> m_nextFrameAt;
    std::vector<QByteArray> m_recorded;
    bool m_recording = false;
};

} // namespace vantro::test
