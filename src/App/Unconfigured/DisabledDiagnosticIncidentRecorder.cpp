/*
 * Gives out one shared recorder whose record() leaves its arguments unread.
 */
#include "App/Unconfigured/DisabledDiagnosticIncidentRecorder.h"

namespace vantro {

DisabledDiagnosticIncidentRecorder& DisabledDiagnosticIncidentRecorder::shared()
{
    // Built on the first call; C++ makes this initialisation thread-safe.
    static DisabledDiagnosticIncidentRecorder recorder;
    return recorder;
}

void DisabledDiagnosticIncidentRecorder::record(
    const DiagnosticIncident&, const QDateTime&, std::optional<qint64>, std::optional<qint64>)
{
}

} // namespace vantro
