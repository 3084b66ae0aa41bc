#pragma once

#include "Support/CodedError.h"
#include "Updates/SoftwareUpdateErrorCode.h"

namespace vantro {

// A step of the updater that failed, by its code; it never carries a server's text.
class SoftwareUpdateStepError : public CodedError<SoftwareUpdateStepError, SoftwareUpdateErrorCode> {
public:
    using CodedError::CodedError;

    // One text for every code: the code, which the user driver receives, tells them apart.
    static const char* describe(Code) noexcept { return "software update step failed"; }
};

} // namespace vantro
