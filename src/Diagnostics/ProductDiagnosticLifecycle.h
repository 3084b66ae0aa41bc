#pragma once

#include <QCoro/QCoroTask>

namespace vantro {

// How the composition root drives diagnostics through the run: once at launch, once at
// termination. Neither fails.
class ProductDiagnosticLifecycle {
public:
    virtual ~ProductDiagnosticLifecycle() = default;
    virtual QCoro::Task<> prepareForLaunch() = 0;
    virtual QCoro::Task<> terminate() = 0;
};

} // namespace vantro
