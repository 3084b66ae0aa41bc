#pragma once

#include "Authentication/CredentialOperationQueue.h"
#include "Authentication/CredentialStoring.h"
#include "Authentication/InstallationIdentityStoring.h"

#include <functional>
#include <memory>

namespace vantro {

// Binds the stored credential to one installation: before the first read or write of a run
// it compares the recorded installation identity with the running one, and when they differ
// (or none is recorded) deletes the stored credential and records the current identity.
// Operations run one at a time in call order, preparation included, so an operation that
// overlaps the first preparation can never have its credential deleted by it.
class InstallationBoundCredentialStore final : public CredentialStoring {
public:
    // Yields the running installation's identity; may throw.
    using CurrentIdentity = std::function<QString()>;

    InstallationBoundCredentialStore(std::shared_ptr<CredentialStoring> credentials,
        std::shared_ptr<InstallationIdentityStoring> identities, CurrentIdentity currentIdentity);

    // After a preparation that reset the store: none, without reading it.
    QCoro::Task<std::optional<StoredRefreshCredential>> load() override;
    QCoro::Task<> replace(StoredRefreshCredential credential) override;
    // Forwarded without preparing.
    QCoro::Task<> deleteCredential() override;

    bool isPrepared() const { return m_isPrepared; }

private:
    // Whether it reset the store.
    QCoro::Task<bool> prepareForCurrentInstallation();

    std::shared_ptr<CredentialStoring> m_credentials;
    std::shared_ptr<InstallationIdentityStoring> m_identities;
    CurrentIdentity m_currentIdentity;
    bool m_isPrepared = false;
    CredentialOperationQueue m_queue;
};

} // namespace vantro
