#pragma once

#include "Installation/ProductInstallReceiptConsuming.h"
#include "Support/CodedError.h"

#include <QString>

#include <memory>

namespace vantro {

class UserDefaultsStoring;

// Keeps the consumed installation identifier as upper-case canonical text under one key of the
// preferences.
class UserDefaultsProductInstallReceiptConsumer final : public ProductInstallReceiptConsuming {
public:
    static inline const QString productionKey
        = QStringLiteral("com.halvorane.installation.last-consumed-receipt");

    enum class ErrorCode { writeFailed };
    class Error : public CodedError<Error, ErrorCode> {
    public:
        using CodedError::CodedError;
        static const char* describe(Code) noexcept
        {
            return "UserDefaultsProductInstallReceiptConsumer.Error.writeFailed";
        }
    };

    UserDefaultsProductInstallReceiptConsumer(std::shared_ptr<UserDefaultsStoring> userDefaults, QString key);

    QCoro::Task<std::optional<QUuid>> lastConsumedIdentifier() override;
    // Writes and reads back; writeFailed unless the same text reads back.
    QCoro::Task<> markConsumed(QUuid identifier) override;

    static QString canonicalText(const QUuid& identifier);

private:
    const std::shared_ptr<UserDefaultsStoring> m_userDefaults;
    const QString m_key;
};

} // namespace vantro
