#pragma once

#include "Support/CodedError.h"

namespace vantro {

// Every failure of the run markers, reduced to the step that failed.
enum class DiagnosticLifecycleStoreErrorCode {
    readFailed,
    writeFailed,
    deleteFailed,
};

// Whether the step failed because the diagnostics folder, or a marker in it, is something the
// file layer refuses to use (a link, not a directory, not a regular file). Such a failure
// repeats at every launch until someone repairs the folder.
enum class DiagnosticLifecycleStoreFailureCause {
    other,
    unsafePath,
};

class DiagnosticLifecycleStoreError
    : public CodedError<DiagnosticLifecycleStoreError, DiagnosticLifecycleStoreErrorCode,
          DiagnosticLifecycleStoreFailureCause> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;

    bool isUnsafePath() const noexcept
    {
        return detail() == DiagnosticLifecycleStoreFailureCause::unsafePath;
    }
};

} // namespace vantro
