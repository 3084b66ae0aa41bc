#pragma once

#include "Authentication/CredentialOperationQueue.h"
#include "Authentication/CredentialStoring.h"
#include "Platform/Secrets/SecretItemStore.h"

#include <QString>

#include <exception>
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
    // A secret store failure; a missing item is not one.
    class Error : public std::exception {
    public:
        // What `status` holds. The values are kept as they were first documented.
        enum class Status : qint32 {
            unexpectedData = 0, // the store answered, but not with a secret value
            unavailable = 1, // no secret store could be reached
            locked = 2, // the collection or item is locked and was not unlocked
            denied = 3, // the store refused access
            failed = 4, // any other failure of the store
        };

        explicit Error(Status status)
            : status(status)
        {
        }
        const char* what() const noexcept override { return "KeychainCredentialStore.Error"; }
        friend bool operator==(const Error& a, const Error& b) { return a.status == b.status; }

        Status status;
    };

    KeychainCredentialStore(std::shared_ptr<SecretItemStore> items, QString service, QString account);
    ~KeychainCredentialStore() override;

    KeychainCredentialStore(const KeychainCredentialStore&) = delete;
    KeychainCredentialStore& operator=(const KeychainCredentialStore&) = delete;

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    // A damaged item fails with the codec's error and stays where it is.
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
