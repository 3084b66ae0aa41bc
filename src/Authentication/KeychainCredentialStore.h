#pragma once

#include "Authentication/CredentialStoring.h"

#include <QString>

#include <exception>
#include <memory>

namespace vantro {

class Worker;

// Keeps the refresh credential as one item of the desktop's Secret Service, found by the two
// attributes "service" and "account". The Secret Service is reached only through its
// blocking client calls on one private Worker thread, so the event loop never waits for the
// keyring, and the operations run strictly one after another in the order they were called.
// Nothing is cached. There is no other place a credential could go: without a Secret
// Service every operation fails.
class KeychainCredentialStore final : public CredentialStoring {
public:
    // A Secret Service failure; a missing item is not one.
    class Error : public std::exception {
    public:
        // What `status` holds.
        static constexpr qint32 unexpectedData = 0; // the service answered, but not with a secret value
        static constexpr qint32 unavailable = 1; // no Secret Service could be reached over D-Bus
        static constexpr qint32 locked = 2; // the collection or item is locked and cannot be unlocked here
        static constexpr qint32 denied = 3; // the service refused access
        static constexpr qint32 failed = 4; // any other failure of the service

        explicit Error(qint32 status)
            : status(status)
        {
        }
        const char* what() const noexcept override { return "KeychainCredentialStore.Error"; }
        friend bool operator==(const Error& a, const Error& b) { return a.status == b.status; }

        qint32 status;
    };

    KeychainCredentialStore(QString service, QString account);
    ~KeychainCredentialStore() override;

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    // A damaged item fails with the codec's error and stays where it is.
    QCoro::Task<std::optional<StoredRefreshCredential>> load() override;
    QCoro::Task<> replace(StoredRefreshCredential credential) override;
    QCoro::Task<> deleteCredential() override;

    // The label the Secret Service shows for the item.
    static QString itemLabel();

private:
    const QString m_service;
    const QString m_account;
    std::unique_ptr<Worker> m_worker;
};

} // namespace vantro
