#pragma once

#include <QCoro/QCoroTask>

namespace vantro {

// The run markers that tell a launch whether the previous run ended abnormally. Failures are
// DiagnosticLifecycleStoreError.
class DiagnosticLifecycleStoring {
public:
    virtual ~DiagnosticLifecycleStoring() = default;

    // Writes this run's marker; returns whether the previous run ended abnormally.
    virtual QCoro::Task<bool> beginRun() = 0;
    // Marks a clean exit of the run begun, if any, and removes both markers.
    virtual QCoro::Task<> endRun() = 0;
    // Whether this run's marker is in place (set by beginRun once it wrote the marker, even
    // when it failed afterwards; cleared when the run has ended).
    virtual bool hasCurrentRun() const = 0;
    // Removes both marker files (regular files only): for markers that could not be read,
    // once that has been reported, so the report does not return at every launch.
    virtual QCoro::Task<> discardMarkers() = 0;
};

} // namespace vantro
