/*
 * Gives the fixed text for each reason of a connection error, with "connectionLost" for a value
 * outside the listed cases.
 */
#include "Streaming/RealtimeConnectionError.h"

namespace vantro {

const char* RealtimeConnectionError::what() const noexcept
{
    switch (m_reason) {
    case Reason::handshakeFailed:
        return "handshakeFailed";
    case Reason::connectionLost:
        return "connectionLost";
    case Reason::closed:
        return "closed";
    case Reason::refused:
        return "refused";
    }
    return "connectionLost";
}

} // namespace vantro
