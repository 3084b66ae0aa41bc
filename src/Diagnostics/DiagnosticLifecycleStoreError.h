#pragma once

#include "Support/CodedError.h"

namespace vantro {

// Every failure of the run markers, reduced to the step that failed.
enum class DiagnosticLifecycleStoreErrorCode {
    readFailed,
    writeFailed,
    deleteFailed,
};

class DiagnosticLifecycleStoreError
    : public CodedError<DiagnosticLifecycleStoreError, DiagnosticLifecycleStoreErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;
};

} // namespace vantro
