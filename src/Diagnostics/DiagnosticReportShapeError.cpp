/*
 * Gives each shape failure a fixed name; the offending key is left out and is available only
 * through property().
 */
#include "Diagnostics/DiagnosticReportShapeError.h"

namespace vantro {

const char* DiagnosticReportShapeError::describe(Code code) noexcept
{
    switch (code) {
    case Code::additionalProperty:
        return "DiagnosticReportShapeError.additionalProperty";
    case Code::invalidShape:
        return "DiagnosticReportShapeError.invalidShape";
    }
    return "DiagnosticReportShapeError";
}

} // namespace vantro
