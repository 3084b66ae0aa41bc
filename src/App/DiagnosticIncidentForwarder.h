#pragma once

#include "Diagnostics/DiagnosticIncidentRecording.h"

#include <memory>

namespace vantro {

// The diagnostic recorder handed to the services built before the diagnostics runtime exists:
// it forwards every incident to its target once the target is set, and drops incidents while
// there is none (or the target is gone). The target is held weakly.
class DiagnosticIncidentForwarder final : public DiagnosticIncidentRecording {
public:
    using DiagnosticIncidentRecording::record;

    void setTarget(std::weak_ptr<DiagnosticIncidentRecording> target) { m_target = std::move(target); }

    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
        std::optional<qint64> durationMs, std::optional<qint64> httpStatus) override
    {
        if (const std::shared_ptr<DiagnosticIncidentRecording> target = m_target.lock())
            target->record(incident, occurredAt, durationMs, httpStatus);
    }

private:
    std::weak_ptr<DiagnosticIncidentRecording> m_target;
};

} // namespace vantro
