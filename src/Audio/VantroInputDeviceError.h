#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class VantroInputDeviceErrorCode {
    unavailable, // reading the default device, its identifier or its name failed
    invalidIdentity, // the reads succeeded but named no device, or gave an empty text
};

// Why the current input device could not be named.
class VantroInputDeviceError : public CodedError<VantroInputDeviceError, VantroInputDeviceErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::unavailable:
            return "input device: unavailable";
        case Code::invalidIdentity:
            return "input device: invalidIdentity";
        }
        return "input device error";
    }
};

} // namespace vantro
