#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class DiagnosticSnapshotErrorCode {
    // The bundle information lacks a usable version or build (missing, not a text, empty).
    invalidBundleInfo,
};

class DiagnosticSnapshotError : public CodedError<DiagnosticSnapshotError, DiagnosticSnapshotErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code) noexcept { return "DiagnosticSnapshotError.invalidBundleInfo"; }
};

} // namespace vantro
