/*
 * Judges a frame by length alone: 2 and 6,400 bytes pass, while 0, 3 and 6,402 fail.
 */
#include "Domain/AudioFramePolicy.h"

namespace vantro::AudioFramePolicy {

bool isValid(QByteArrayView frame)
{
    return frame.size() >= 1 && frame.size() <= maximumFrameBytes && frame.size() % 2 == 0;
}

void validate(QByteArrayView frame)
{
    if (!isValid(frame))
        throw Error(Error::Code::invalidFrame);
}

} // namespace vantro::AudioFramePolicy
