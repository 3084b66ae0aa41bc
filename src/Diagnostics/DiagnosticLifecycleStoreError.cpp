/*
 * Gives each run marker error code a fixed text naming the type and the failed step; any other
 * value gets the bare type name.
 */
#include "Diagnostics/DiagnosticLifecycleStoreError.h"

namespace vantro {

const char* DiagnosticLifecycleStoreError::describe(Code code) noexcept
{
    switch (code) {
    case Code::readFailed:
        return "DiagnosticLifecycleStoreError.readFailed";
    case Code::writeFailed:
        return "DiagnosticLifecycleStoreError.writeFailed";
    case Code::deleteFailed:
        return "DiagnosticLifecycleStoreError.deleteFailed";
    }
    return "DiagnosticLifecycleStoreError";
}

} // namespace vantro
