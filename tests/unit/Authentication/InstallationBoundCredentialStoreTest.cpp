/*
 * These tests drive a credential store that wraps another store and ties its content to the
 * running installation. The first load or replace compares the identity recorded in user defaults
 * with the running one; where they differ, the wrapped store is deleted before the identity is
 * recorded and the operation goes on. The in-memory keychain logs its calls, so the tests can
 * check that order as well as the results. They also cover failures in each step of the
 * preparation, overlapping first operations, and the contract shared with other credential stores.
 */
#include "Authentication/InstallationBoundCredentialStore.h"
#include "Authentication/BundleInstallationIdentity.h"
#include "Authentication/UserDefaultsInstallationIdentityStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"

#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/InMemoryCredentialStore.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using Calls = std::vector<std::string>;

const QString identityKey = QStringLiteral("installation.identity");

// A defaults domain that accepts nothing: every write is silently dropped.
class RefusingUserDefaults final : public InMemoryUserDefaults {
public:
    // Seeding such a domain takes a call qualified with InMemoryUserDefaults::, which bypasses
    // this override and reaches the working base version.
    void setObject(const QString&, const UserDefaultsValue&) override { }
};

// The store's callback captures this, so a fixture must stay where it was built; a copy or move
// would leave the callback reading the old object.
struct Fixture {
    explicit Fixture(std::shared_ptr<InMemoryUserDefaults> domain = std::make_shared<InMemoryUserDefaults>())
        : defaults(std::move(domain))
    {
    }

    std::shared_ptr<InMemoryUserDefaults> defaults;
    std::shared_ptr<test::InMemoryCredentialStore> keychain
        = std::make_shared<test::InMemoryCredentialStore>();
    QString running = QStringLiteral("install-B");
    int identityReads = 0;
    // The store comes last because members are initialised in declaration order: its initialiser
    // uses keychain and defaults, and its callback reads running and identityReads.
    InstallationBoundCredentialStore store { keychain,
        std::make_shared<UserDefaultsInstallationIdentityStore>(*defaults, identityKey), [this] {
            ++identityReads;
            return running;
        } };
};

const StoredRefreshCredential leftBehind = test::CredentialStoreContract::first();
const StoredRefreshCredential fresh = test::CredentialStoreContract::second();

TEST(InstallationBoundCredentialStoreTest, NewInstallationResetsTheStoreOnceThenReadsThrough)
{
    Fixture f;
    f.keychain->stored = leftBehind;

    EXPECT_EQ(runUntilFinished(f.store.load()), std::nullopt);
    // No "load" follows the delete: once the reset has emptied the keychain, the answer is nothing
    // without asking it.
    EXPECT_EQ(f.keychain->calls, (Calls { "delete" }));
    EXPECT_EQ(f.keychain->stored, std::nullopt);
    EXPECT_EQ(f.defaults->string(identityKey), QStringLiteral("install-B"));

    // Writing the field directly leaves no entry in calls. If the second load reset the store
    // again, this credential would be lost and "delete" would appear twice.
    f.keychain->stored = fresh;
    EXPECT_EQ(runUntilFinished(f.store.load()), fresh);
    EXPECT_EQ(f.keychain->calls, (Calls { "delete", "load" }));
    EXPECT_EQ(f.identityReads, 1);
}

TEST(InstallationBoundCredentialStoreTest, OtherRecordedInstallationIsAlsoReset)
{
    Fixture f;
    // A record exists here but names another installation than the running "install-B", so a
    // mismatch must count the same as a missing record.
    f.defaults->setString(identityKey, QStringLiteral("install-A"));
    f.keychain->stored = leftBehind;
    EXPECT_EQ(runUntilFinished(f.store.load()), std::nullopt);
    EXPECT_EQ(f.keychain->stored, std::nullopt);
    EXPECT_EQ(f.defaults->string(identityKey), QStringLiteral("install-B"));
}

TEST(InstallationBoundCredentialStoreTest, SameInstallationKeepsTheCredential)
{
    Fixture f;
    f.defaults->setString(identityKey, QStringLiteral("install-B"));
    f.keychain->stored = leftBehind;
    EXPECT_EQ(runUntilFinished(f.store.load()), leftBehind);
    // Matching identities must cost no delete, since that would sign the user out on an ordinary
    // restart.
    EXPECT_EQ(f.keychain->calls, (Calls { "load" }));
    EXPECT_TRUE(f.store.isPrepared());
}

TEST(InstallationBoundCredentialStoreTest, FirstReplaceOfANewInstallationDeletesTheOldItemFirst)
{
    Fixture f;
    f.keychain->stored = leftBehind;
    runUntilFinished(f.store.replace(fresh));
    // The order matters: a delete that ran after the replace would remove the credential just
    // written.
    EXPECT_EQ(f.keychain->calls, (Calls { "delete", "replace" }));
    EXPECT_EQ(runUntilFinished(f.store.load()), fresh);
}

TEST(InstallationBoundCredentialStoreTest, DeleteBeforeAnythingElseDoesNotPrepare)
{
    Fixture f;
    f.keychain->stored = leftBehind;
    runUntilFinished(f.store.deleteCredential());
    EXPECT_EQ(f.keychain->calls, (Calls { "delete" }));
    // An explicit delete leaves the identity unrecorded, so the next load or replace still has its
    // preparation to do.
    EXPECT_FALSE(f.defaults->object(identityKey).has_value());
    EXPECT_FALSE(f.store.isPrepared());
    EXPECT_EQ(f.identityReads, 0);
}

TEST(InstallationBoundCredentialStoreTest, RefusedRecordFailsAndRestoresThePreviousValue)
{
    auto refusing = std::make_shared<RefusingUserDefaults>();
    Fixture f(refusing);
    // The domain refuses writes now, but held this value from an earlier run.
    f.defaults->InMemoryUserDefaults::setObject(identityKey, UserDefaultsValue(qint64(7)));
    f.keychain->stored = leftBehind;

    EXPECT_THROW(runUntilFinished(f.store.load()), UserDefaultsInstallationIdentityStore::Error);
    // The credential is gone although load threw, which shows that the delete runs before the
    // identity is written. The reverse order could record the new identity while the old
    // credential was still there.
    EXPECT_EQ(f.keychain->stored, std::nullopt);
    EXPECT_EQ(f.defaults->object(identityKey), UserDefaultsValue(qint64(7)));
    EXPECT_FALSE(f.store.isPrepared());

    // The next operation prepares again and deletes again, harmlessly.
    EXPECT_THROW(runUntilFinished(f.store.load()), UserDefaultsInstallationIdentityStore::Error);
    EXPECT_EQ(f.keychain->calls, (Calls { "delete", "delete" }));
}

TEST(InstallationBoundCredentialStoreTest, UnknownRunningIdentityLeavesTheStoreUntouched)
{
    struct Case {
        const char* name;
        std::function<QString()> identity;
    };
    // An empty identity and a throwing callback must end in the same error, because neither gives
    // a value that could be compared or recorded.
    const std::vector<Case> cases {
        { "empty", [] { return QString(); } },
        { "throws", []() -> QString { throw BundleInstallationIdentity::Error(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keychain = std::make_shared<test::InMemoryCredentialStore>();
        keychain->stored = leftBehind;
        InMemoryUserDefaults defaults;
        InstallationBoundCredentialStore store(keychain,
            std::make_shared<UserDefaultsInstallationIdentityStore>(defaults, identityKey), c.identity);
        EXPECT_THROW(runUntilFinished(store.load()), BundleInstallationIdentity::Error);
        EXPECT_THROW(runUntilFinished(store.replace(fresh)), BundleInstallationIdentity::Error);
        // The identity is needed before the delete, so a failure to get it must leave the old
        // credential in place.
        EXPECT_TRUE(keychain->calls.empty());
        EXPECT_EQ(keychain->stored, leftBehind);
        EXPECT_FALSE(store.isPrepared());
    }
}

TEST(InstallationBoundCredentialStoreTest, WrappedStoreErrorsPassThrough)
{
    Fixture f;
    f.keychain->deleteError = std::make_exception_ptr(std::runtime_error("keyring"));
    EXPECT_THROW(runUntilFinished(f.store.load()), std::runtime_error);
    // A failed delete must not record the identity; otherwise the next run would take the old
    // credential for its own.
    EXPECT_FALSE(f.defaults->object(identityKey).has_value());
    EXPECT_FALSE(f.store.isPrepared());
}

// A replace called while the first preparation is still deleting the old item must not have
// its credential deleted by that preparation.
TEST(InstallationBoundCredentialStoreTest, OverlappingFirstOperationsNeverDeleteAFreshCredential)
{
    Fixture f;
    f.keychain->stored = leftBehind;
    test::Gate deleting;
    f.keychain->deleteGate = &deleting;

    auto loading = f.store.load();
    auto replacing = f.store.replace(fresh);
    // Both operations have been called by now, yet just one delete waits at the gate: the replace
    // is held back until the preparation ends.
    ASSERT_TRUE(runUntil([&] { return deleting.waitingCount() == 1; }));
    deleting.open();
    EXPECT_EQ(runUntilFinished(std::move(loading)), std::nullopt);
    runUntilFinished(std::move(replacing));

    // A single delete serves both operations, and it comes before the replace.
    EXPECT_EQ(f.keychain->calls, (Calls { "delete", "replace" }));
    EXPECT_EQ(runUntilFinished(f.store.load()), fresh);
}

TEST(InstallationBoundCredentialStoreTest, FollowsTheStoreContract)
{
    // This fixture has no recorded identity, so the contract also runs through the preparation
    // that its first load or replace sets off.
    Fixture f;
    test::CredentialStoreContract::emptyStoreLoadsNothingAndDeletesQuietly(f.store);
    test::CredentialStoreContract::replaceOverwritesAndRoundTrips(f.store);
    test::CredentialStoreContract::operationsTakeEffectInCallOrder(f.store);
}

TEST(BundleInstallationIdentityTest, StableWithinARun)
{
    const QString identity = BundleInstallationIdentity::current();
    // An empty identity would make the store refuse to load or replace, as the tests above show.
    EXPECT_FALSE(identity.isEmpty());
    EXPECT_EQ(BundleInstallationIdentity::current(), identity);
}

} // namespace
} // namespace vantro
