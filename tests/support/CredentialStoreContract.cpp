/*
 * Checks any CredentialStoring implementation through its interface alone, using two sample
 * credentials that differ in every field. Each check waits for the store's tasks on the test's
 * event loop and ends with the store empty, so the checks can share one store.
 */
#include "support/CredentialStoreContract.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro::test {

StoredRefreshCredential CredentialStoreContract::first()
{
    return StoredRefreshCredential { SecretString(QStringLiteral("refresh-one")),
        QStringLiteral("session-one"), QStringLiteral("138****0000") };
}

// The slash, the accented letter and the quote would show a store that escapes or encodes the
// secret wrongly; the missing phone must come back as missing, not as an empty string.
StoredRefreshCredential CredentialStoreContract::second()
{
    return StoredRefreshCredential { SecretString(QStringLiteral("refresh-two/\u00E9\"")),
        QStringLiteral("session-two"), std::nullopt };
}

void CredentialStoreContract::emptyStoreLoadsNothingAndDeletesQuietly(CredentialStoring& store)
{
    EXPECT_EQ(runUntilFinished(store.load()), std::nullopt);
    EXPECT_NO_THROW(runUntilFinished(store.deleteCredential()));
    EXPECT_NO_THROW(runUntilFinished(store.deleteCredential()));
    EXPECT_EQ(runUntilFinished(store.load()), std::nullopt);
}

void CredentialStoreContract::replaceOverwritesAndRoundTrips(CredentialStoring& store)
{
    runUntilFinished(store.replace(first()));
    EXPECT_EQ(runUntilFinished(store.load()), first());
    runUntilFinished(store.replace(second()));
    EXPECT_EQ(runUntilFinished(store.load()), second());
    runUntilFinished(store.deleteCredential());
    EXPECT_EQ(runUntilFinished(store.load()), std::nullopt);
}

void CredentialStoreContract::operationsTakeEffectInCallOrder(CredentialStoring& store)
{
    // All seven calls are made before any is waited for, so only the store's own ordering can make
    // the loads give none, second and none.
    auto replaceFirst = store.replace(first());
    auto deleteAfterFirst = store.deleteCredential();
    auto loadAfterDelete = store.load();
    auto replaceSecond = store.replace(second());
    auto loadAfterSecond = store.load();
    auto deleteLast = store.deleteCredential();
    auto loadLast = store.load();

    runUntilFinished(std::move(replaceFirst));
    runUntilFinished(std::move(deleteAfterFirst));
    EXPECT_EQ(runUntilFinished(std::move(loadAfterDelete)), std::nullopt);
    runUntilFinished(std::move(replaceSecond));
    EXPECT_EQ(runUntilFinished(std::move(loadAfterSecond)), second());
    runUntilFinished(std::move(deleteLast));
    EXPECT_EQ(runUntilFinished(std::move(loadLast)), std::nullopt);
}

} // namespace vantro::test
