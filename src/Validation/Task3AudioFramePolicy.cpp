/*
 * Throws unless a frame holds at least one whole sample within the limit.
 */
#include "Validation/Task3AudioFramePolicy.h"

namespace vantro {

void Task3AudioFramePolicy::validate(QByteArrayView frame)
{
    if (frame.size() < 1 || frame.size() > maximumFrameBytes || frame.size() % 2 != 0)
        throw Error(Error::Code::invalidFrame);
}

} // namespace vantro
