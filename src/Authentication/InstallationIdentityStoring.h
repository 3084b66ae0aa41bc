#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vantro {

// Where the identity of the installation for which the credential store was last prepared
// is recorded.
class InstallationIdentityStoring {
public:
    virtual ~InstallationIdentityStoring() = default;

    virtual QCoro::Task<std::optional<QString>> recordedIdentity() = 0;
    virtual QCoro::Task<> replace(QString identity) = 0;
};

} // namespace vantro
