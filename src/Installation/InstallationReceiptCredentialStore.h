#pragma once

#include "Authentication/CredentialOperationQueue.h"
#include "Authentication/CredentialStoring.h"

#include <memory>

namespace vantro {

class ProductInstallationPreparing;

// The credential store the session manager uses: before every load and every replacement the
// installation is prepared (a new installation clears the local state first); a deletion goes
// straight through without preparing, so signing out works even without a receipt. A failed
// preparation is the operation's failure and the wrapped store is not touched.
//
// Operations keep the order they were called in, preparation included, as every credential
// store does: a deletion asked for after a replacement is never overtaken by it.
class InstallationReceiptCredentialStore final : public CredentialStoring {
public:
    InstallationReceiptCredentialStore(std::shared_ptr<CredentialStoring> credentials,
        std::shared_ptr<ProductInstallationPreparing> bootstrapper);

    QCoro::Task<std::optional<StoredRefreshCredential>> load() override;
    QCoro::Task<> replace(StoredRefreshCredential credential) override;
    QCoro::Task<> deleteCredential() override;

private:
    const std::shared_ptr<CredentialStoring> m_credentials;
    const std::shared_ptr<ProductInstallationPreparing> m_bootstrapper;
    CredentialOperationQueue m_queue;
};

} // namespace vantro
