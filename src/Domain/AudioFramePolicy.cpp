#include "Domain/AudioFramePolicy.h"

namespace vantro::AudioFramePolicy {

void validate(QByteArrayView frame)
{
    if (frame.size() < 1 || frame.size() > maximumFrameBytes || frame.size() % 2 != 0)
        throw Error(Error::invalidFrame);
}

} // namespace vantro::AudioFramePolicy
