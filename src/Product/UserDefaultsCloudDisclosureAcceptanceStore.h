#pragma once

#include "Platform/Defaults/UserDefaultsBooleanPreference.h"
#include "Product/CloudDisclosureAcceptanceStoring.h"

#include <QString>

namespace vantro {

class UserDefaultsStoring;

// The acceptance as the Boolean true under one user-defaults key.
class UserDefaultsCloudDisclosureAcceptanceStore final : public CloudDisclosureAcceptanceStoring {
public:
    static inline const QString defaultKey = QStringLiteral("com.vantro.product.cloud-disclosure-accepted");

    explicit UserDefaultsCloudDisclosureAcceptanceStore(
        UserDefaultsStoring& userDefaults, QString key = defaultKey);

    // Stores true and reads it back; a write that does not stick is rolled back.
    bool markAccepted() override;

private:
    UserDefaultsBooleanPreference m_acceptance;
};

} // namespace vantro
