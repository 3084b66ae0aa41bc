#pragma once

#include <QCoro/QCoroTask>

namespace vantro {

// How the runtime holds the diagnostics runtime: its part in launch and termination.
class ProductDiagnosticLifecycle {
public:
    virtual ~ProductDiagnosticLifecycle() = default;

    // Prepares diagnostics for this run (stale report clean-up, start of the run, detection of an
    // abnormal end of the previous one).
    virtual QCoro::Task<> prepareForLaunch() = 0;
    // Records the clean end of the run; once.
    virtual QCoro::Task<> terminate() = 0;
};

} // namespace vantro
