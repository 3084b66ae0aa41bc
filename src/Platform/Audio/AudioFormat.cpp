/*
 * Works out sample sizes and, from them, how many whole frames a buffer holds.
 */
#include "Platform/Audio/AudioFormat.h"

namespace vantro {

int AudioFormat::bytesPerSample() const
{
    switch (sampleFormat) {
    case AudioSampleFormat::UInt8:
        return 1;
    case AudioSampleFormat::Int16:
        return 2;
    case AudioSampleFormat::Int32:
    case AudioSampleFormat::Float32:
        return 4;
    }
    return 0;
}

std::size_t AudioPCMBuffer::frameCount() const
{
    const int bytesPerFrame = format.bytesPerFrame();
    // Int16 stereo has 4 bytes per frame, so 10 bytes hold 2 frames; a zero frame size gives 0
    // rather than a division by zero.
    return bytesPerFrame > 0 ? data.size() / static_cast<std::size_t>(bytesPerFrame) : 0;
}

} // namespace vantro
