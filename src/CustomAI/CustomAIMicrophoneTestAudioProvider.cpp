#include "CustomAI/CustomAIMicrophoneTestAudioProvider.h"

#include "CustomAI/CustomAIPipelineError.h"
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
    std::exception_ptr failure;
    try {
        while (true) {
            std::optional<QByteArray> chunk = co_await stream->next(token);
            if (!chunk)
                break;
            if (token.stop_requested()) {
                secureZero(*chunk);
                throw CancellationError();
            }
            const bool valid = !chunk->isEmpty() && chunk->size() % 2 == 0
                && buffer.size() + chunk->size() <= m_maximumPCMBytes;
            if (!valid) {
                secureZero(*chunk);
                throw CustomAIPipelineError(CustomAIPipelineError::Code::invalidAudio);
            }
            buffer.append(*chunk);
            secureZero(*chunk);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    timer.cancel();
    if (failure) {
        secureZero(buffer);
        co_await capture->cancel();
        std::rethrow_exception(failure);
    }
    co_await capture->stop();
    if (buffer.isEmpty())
        throw CustomAIPipelineError(CustomAIPipelineError::Code::invalidAudio);
    co_return buffer;
}

} // namespace vantro
