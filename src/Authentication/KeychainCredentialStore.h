#pragma once

#include "Authentication/CredentialOperationQueue.h"
#include "Authentication/CredentialStoring.h"
#include "Platform/Secrets/SecretItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"

#include <QString>

#include <memory>
#include <stop_token>

namespace vantro {

// Keeps the refresh credential as one item of the secret store, found by the two attributes
// "service" and "account". The operations run strictly one after another in the order they
// were called; nothing is cached. There is no other place a credential could go: without a
// secret store every operation fails.
//
// A locked keyring never holds an operation for long: the secret store gives up on an
// unanswered unlock prompt at its deadline (a `locked` failure), and destroying this store
// ends every operation in flight or waiting with CancellationError, without waiting for the
// keyring.
class KeychainCredentialStore final : public CredentialStoring {
public:
    // A secret store failure passes through as it is; a missing item is not one.
    using Error = SecretStoreError;

    KeychainCredentialStore(std::shared_ptr<SecretItemStore> items, QString service, QString account);
    ~KeychainCredentialStore() override;

    KeychainCredentialStore(const KeychainCredentialStore&) = delete;
    KeychainCredentialStore& operator=(const KeychainCredentialStore&) = delete;

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    // A damaged item fails with the codec's error and stays where it is; one whose text holds
    // U+FFFD (bytes the Secret Service could not keep as text) fails as unexpectedData.
    QCoro::Task<std::optional<StoredRefreshCredential>> load() override;
    QCoro::Task<> replace(StoredRefreshCredential credential) override;
    QCoro::Task<> deleteCredential() override;

    // The label the secret store shows for the item.
    static QString itemLabel();
    // The schema the item is written under.
    static QByteArray schemaName();

private:
    const std::shared_ptr<SecretItemStore> m_items;
    const QString m_service;
    const QString m_account;
    // Stopped by the destructor: ends every operation in flight or waiting.
    std::stop_source m_stop;
    CredentialOperationQueue m_queue;
};

} // namespace vantro
