#pragma once

#include "Support/CodedError.h"

#include <QByteArrayView>

namespace vantro {

// The shape every audio frame on its way to a speech service must have: 1 to 6,400 bytes
// (0.2 s of 16 kHz mono 16-bit audio) and a whole number of 16-bit samples. The capture
// checks every converted chunk with it before framing, and the engine's pump checks every
// frame before it is sent, so both refuse the same frames with the same error.
namespace AudioFramePolicy {

inline constexpr qsizetype maximumFrameBytes = 6400;

enum class ErrorCode { invalidFrame };

class Error : public CodedError<Error, ErrorCode> {
public:
    using CodedError::CodedError;
    Error() noexcept
        : CodedError(Code::invalidFrame)
    {
    }
    static const char* describe(Code) noexcept { return "invalid audio frame"; }
};

// Whether `frame` keeps the policy, for callers that report a broken frame in their own terms.
bool isValid(QByteArrayView frame);

// Throws Error (invalidFrame) when `frame` breaks the policy; otherwise does nothing.
void validate(QByteArrayView frame);

} // namespace AudioFramePolicy

} // namespace vantro
