#include "CustomAI/CustomAIMicrophoneTestAudioProvider.h"

#include "CustomAI/CustomAIPipelineError.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/SecureZero.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"

namespace vantro {

CustomAIMicrophoneTestAudioProvider::CustomAIMicrophoneTestAudioProvider(CaptureFactory captureFactory,
    std::shared_ptr<ContinuousClock> clock, std::chrono::milliseconds sampleDuration,
    qsizetype maximumPCMBytes)
    : m_captureFactory(std::move(captureFactory))
    , m_clock(std::move(clock))
    , m_sampleDuration(sampleDuration)
    , m_maximumPCMBytes(maximumPCMBytes)
{
}

namespace {

// Appends the stream's frames to `buffer` until it ends; a frame that is empty, of an odd
// length or beyond `maximumBytes` in all is invalid audio. Every frame is zeroed once copied.
QCoro::Task<> readSample(std::shared_ptr<DictationAudioFrameStream> stream, QByteArray& buffer,
    qsizetype maximumBytes, std::stop_token token)
{
    while (true) {
        std::optional<QByteArray> chunk = co_await stream->next(token);
        if (!chunk)
            break;
        if (token.stop_requested()) {
            secureZero(*chunk);
            throw CancellationError();
        }
        const bool valid
            = !chunk->isEmpty() && chunk->size() % 2 == 0 && buffer.size() + chunk->size() <= maximumBytes;
        if (!valid) {
            secureZero(*chunk);
            throw CustomAIPipelineError(CustomAIPipelineError::Code::invalidAudio);
        }
        buffer.append(*chunk);
        secureZero(*chunk);
    }
}

} // namespace

QCoro::Task<QByteArray> CustomAIMicrophoneTestAudioProvider::captureSample(std::stop_token token)
{
    const std::shared_ptr<DictationAudioCapturing> capture = m_captureFactory();
    co_await capture->preflight();
    const std::shared_ptr<DictationAudioFrameStream> stream = co_await capture->start();

    // Stops the capture once the sample has run its length; the stream then ends after its
    // last frames.
    auto timer = spawn(
        [capture, clock = m_clock, duration = m_sampleDuration](std::stop_token stop) -> QCoro::Task<> {
            try {
                co_await sleepFor(duration, stop, *clock);
            } catch (const CancellationError&) {
                co_return;
            }
            if (stop.stop_requested())
                co_return;
            co_await capture->stop();
        });

    QByteArray buffer;
    QCoro::Task<Attempt<void>> reading = attempt(readSample(stream, buffer, m_maximumPCMBytes, token));
    const Attempt<void> read = co_await std::move(reading);
    timer.cancel();
    if (read.failed()) {
        secureZero(buffer);
        co_await capture->cancel();
        read.rethrow();
    }
    co_await capture->stop();
    if (buffer.isEmpty())
        throw CustomAIPipelineError(CustomAIPipelineError::Code::invalidAudio);
    co_return buffer;
}

} // namespace vantro
