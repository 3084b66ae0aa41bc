/*
 * Prints a server message's case name, adding the code, mode or reason where there is one.
 */
#include "Streaming/RealtimeServerControl.h"

#include <ostream>

namespace vantro {

void PrintTo(const RealtimeServerControl& control, std::ostream* out)
{
    // Indexed by the variant's position, so the names must follow the order of its alternatives:
    // Failed has index 5 and prints "failed".
    static constexpr const char* names[]
        = { "started", "partial", "final", "finalResult", "finalFallback", "failed", "organizing", "ended" };
    *out << names[control.value.index()];
    if (const auto* failed = control.getIf<RealtimeServerControl::Failed>())
        *out << '(' << rawValue(failed->code).toStdString() << ')';
    else if (const auto* result = control.getIf<RealtimeServerControl::FinalResult>())
        *out << '(' << rawValue(result->mode).toStdString() << ')';
    else if (const auto* fallback = control.getIf<RealtimeServerControl::FinalFallback>())
        *out << '(' << rawValue(fallback->reason).toStdString() << ')';
}

} // namespace vantro
