/*
 * Reduces the shorter record calls to the four-argument virtual one, filling in the current UTC
 * time and an empty duration and status.
 */
#include "Diagnostics/DiagnosticIncidentRecording.h"

namespace vantro {

DiagnosticIncidentRecording::~DiagnosticIncidentRecording() = default;

void DiagnosticIncidentRecording::record(const DiagnosticIncident& incident, const QDateTime& occurredAt)
{
    record(incident, occurredAt, std::nullopt, std::nullopt);
}

void DiagnosticIncidentRecording::record(const DiagnosticIncident& incident)
{
    record(incident, QDateTime::currentDateTimeUtc());
}

} // namespace vantro
