/*
 * Maps each input device error code to a fixed text, with a general text for other values.
 */
#include "Audio/VantroInputDeviceError.h"

namespace vantro {

const char* VantroInputDeviceError::what() const noexcept
{
    switch (m_code) {
    case Code::unavailable:
        return "input device: unavailable";
    case Code::invalidIdentity:
        return "input device: invalidIdentity";
    }
    return "input device error";
}

} // namespace vantro
