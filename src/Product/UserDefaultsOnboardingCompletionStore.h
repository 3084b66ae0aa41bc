#pragma once

#include "Product/OnboardingCompletionStoring.h"
#include "Platform/Defaults/UserDefaultsStoring.h"

#include <optional>

namespace vantro {

// The accounts that completed onboarding, as an ascending array of account keys. No
// account identifier is ever stored: only its key.
class UserDefaultsOnboardingCompletionStore final : public OnboardingCompletionStoring {
public:
    static inline const QString defaultKey
        = QStringLiteral("com.vantro.product.completed-onboarding-identities-v2");

    explicit UserDefaultsOnboardingCompletionStore(
        UserDefaultsStoring& userDefaults, QString key = defaultKey);

    // The SHA-256 of "v2\n<backendNamespace>\n<accountID>" (UTF-8) as 64 lower-case hex
    // digits; nothing for an account without identity.
    static std::optional<QString> accountKey(const AccountSummary& account);

    bool isCompleted(const AccountSummary& account) const override;
    bool markCompleted(const AccountSummary& account) override;

private:
    // The stored list; a missing value or one of another type counts as empty.
    QStringList storedKeys() const;

    UserDefaultsStoring& m_userDefaults;
    const QString m_key;
};

} // namespace vantro
