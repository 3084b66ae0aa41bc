#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>

namespace vantro {

// The frames of one recording, in recording order: buffers of 16 kHz mono signed 16-bit
// little-endian PCM. Consumed by one reader on the main thread.
class DictationAudioFrameStream {
public:
    virtual ~DictationAudioFrameStream() = default;

    // The next frame. std::nullopt once the stream finished normally (the capture was
    // stopped and its last frame delivered); rethrows the error the stream finished with
    // (for example Task3AudioCaptureError::inputDeviceChanged). Throws CancellationError
    // when `token` stops while waiting: the reader has left, and the frames that follow are
    // dropped rather than kept for a reader that will not come back.
    virtual QCoro::Task<std::optional<QByteArray>> next(std::stop_token token) = 0;
};

} // namespace vantro
