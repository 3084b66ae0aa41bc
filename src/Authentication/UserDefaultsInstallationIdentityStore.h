#pragma once

#include "Authentication/InstallationIdentityStoring.h"

#include <QString>

#include <exception>

namespace vantro {

class UserDefaultsStoring;

// Records the installation identity as a text under one key of the user-defaults domain.
// A write is read back; when the domain did not keep it, the previous value is put back and
// the write fails with writeFailed.
class UserDefaultsInstallationIdentityStore final : public InstallationIdentityStoring {
public:
    class Error : public std::exception {
    public:
        enum class Code { writeFailed };
        explicit Error(Code code = Code::writeFailed)
            : m_code(code)
        {
        }
        Code code() const { return m_code; }
        const char* what() const noexcept override
        {
            return "UserDefaultsInstallationIdentityStore.Error.writeFailed";
        }
        friend bool operator==(const Error& a, const Error& b) { return a.m_code == b.m_code; }

    private:
        Code m_code;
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
