/*
 * Forwards to PulseAudioConnection, so that callers need only its forward declaration to make and
 * count connections.
 */
#include "Platform/Audio/AudioServerConnection.h"

#include "Platform/Audio/PulseAudioConnection.h"

namespace vantro {

std::shared_ptr<PulseAudioConnection> makeAudioServerConnection()
{
    return std::make_shared<PulseAudioConnection>();
}

int runningAudioServerLoops()
{
    return PulseAudioConnection::runningLoops();
}

} // namespace vantro
