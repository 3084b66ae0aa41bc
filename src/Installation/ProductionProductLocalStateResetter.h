#pragma once

#include "Installation/ProductLocalStateResetting.h"
#include "Support/CodedError.h"

#include <QString>

#include <memory>

namespace vantro {

class CredentialStoring;
class UserDefaultsStoring;

// Clears the local state of an earlier installation: deletes the stored credential through the
// bare credential store and empties the preferences domain.
class ProductionProductLocalStateResetter final : public ProductLocalStateResetting {
public:
    enum class ErrorCode { preferencesResetFailed };
    class Error : public CodedError<Error, ErrorCode> {
    public:
        using CodedError::CodedError;
        static const char* describe(Code) noexcept
        {
            return "ProductionProductLocalStateResetter.Error.preferencesResetFailed";
        }
    };

    ProductionProductLocalStateResetter(std::shared_ptr<CredentialStoring> credentials,
        std::shared_ptr<UserDefaultsStoring> userDefaults, QString persistentDomainName);

    // The credential store's errors pass through.
    QCoro::Task<> deleteStoredCredential() override;
    // Empties the domain and reads it back; preferencesResetFailed when any entry is left.
    QCoro::Task<> resetPreferences() override;

    const QString& persistentDomainName() const { return m_persistentDomainName; }

private:
    const std::shared_ptr<CredentialStoring> m_credentials;
    const std::shared_ptr<UserDefaultsStoring> m_userDefaults;
    const QString m_persistentDomainName;
};

} // namespace vantro
