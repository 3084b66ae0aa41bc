#pragma once

#include "Authentication/CredentialOperationQueue.h"
#include "CustomAI/CustomAISecretStoreError.h"
#include "CustomAI/CustomAISecretStoring.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stop_token>

namespace vantro {

class SecretItemStore;

// The custom providers' credentials in the desktop's Secret Service: one item per secret
// reference, with the attributes service "com.halvorane.macos.custom-ai" and account the
// reference's account string, holding the value's UTF-8 bytes and nothing else. There is no
// other place a credential could go: without a Secret Service every operation fails.
//
// Operations run one after another in the order called; nothing is kept in memory. Values
// are checked both ways: one that fails the value test is refused before the store is
// touched, and an item that does not hold a valid value fails to load. So is U+FFFD, which a
// Secret Service that keeps secrets as text (KeePassXC) puts where stored bytes were not
// UTF-8: a value holding it cannot be told from a damaged one. Failures are
// CustomAISecretStoreError (see there for how the Secret Service's failures map). Destroying
// the store ends every operation in flight or waiting with CancellationError.
class CustomAIKeychainSecretStore final : public CustomAISecretStoring {
public:
    static inline const QString service = QStringLiteral("com.halvorane.macos.custom-ai");

    explicit CustomAIKeychainSecretStore(std::shared_ptr<SecretItemStore> items);
    ~CustomAIKeychainSecretStore() override;

    CustomAIKeychainSecretStore(const CustomAIKeychainSecretStore&) = delete;
    CustomAIKeychainSecretStore& operator=(const CustomAIKeychainSecretStore&) = delete;

    QCoro::Task<std::optional<SecretString>> load(CustomAISecretReference reference) override;
    QCoro::Task<> replace(SecretString value, CustomAISecretReference reference) override;
    QCoro::Task<> remove(CustomAISecretReference reference) override;

    // The value test shared with the resolver.
    static bool isValidSecret(QStringView value);

    // The label keyring managers show for an item, and the schema items are written under.
    static QString itemLabel(const CustomAISecretReference& reference);
    static QByteArray schemaName();

private:
    const std::shared_ptr<SecretItemStore> m_items;
    std::stop_source m_stop;
    CredentialOperationQueue m_queue;
};

} // namespace vantro
