#pragma once

#include "Authentication/InstallationIdentityStoring.h"
#include "Support/CodedError.h"

#include <QString>

namespace vantro {

class UserDefaultsStoring;

// Records the installation identity as a text under one key of the user-defaults domain.
// A write is read back; when the domain did not keep it, the previous value is put back and
// the write fails with writeFailed.
class UserDefaultsInstallationIdentityStore final : public InstallationIdentityStoring {
public:
    enum class ErrorCode { writeFailed };
    class Error : public CodedError<Error, ErrorCode> {
    public:
        using CodedError::CodedError;
        Error() noexcept
            : CodedError(Code::writeFailed)
        {
        }
        static const char* describe(Code) noexcept
        {
            return "UserDefaultsInstallationIdentityStore.Error.writeFailed";
        }
    };

    UserDefaultsInstallationIdentityStore(UserDefaultsStoring& userDefaults, QString key);

    // The text under the key; none when there is none or the value is not a text.
    QCoro::Task<std::optional<QString>> recordedIdentity() override;
    QCoro::Task<> replace(QString identity) override;

private:
    UserDefaultsStoring& m_userDefaults;
    const QString m_key;
};

} // namespace vantro
