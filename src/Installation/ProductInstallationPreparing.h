#pragma once

#include <QCoro/QCoroTask>

namespace vantro {

// Brings the local state in line with the installation before the credential is used.
class ProductInstallationPreparing {
public:
    virtual ~ProductInstallationPreparing() = default;

    virtual QCoro::Task<> prepare() = 0;
};

} // namespace vantro
