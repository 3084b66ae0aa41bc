/*
 * Checks that a receipt identifier not seen before wipes the local state of an earlier
 * installation once, and that credentials are loaded or replaced after that. Preparing reads the
 * receipt, deletes the stored credential, clears the preferences and records the identifier last,
 * so a failure on the way makes the next call repeat the sequence. The credential store wrapper
 * runs a preparation before load and replace but lets a deletion through without one. Gates hold
 * asynchronous steps in place so that overlapping calls can be observed.
 */
#include "Installation/ProductInstallationBootstrapper.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Installation/InstallationReceiptCredentialStore.h"
#include "Installation/ProductInstallReceiptError.h"
#include "Installation/ProductInstallReceiptReading.h"
#include "Installation/ProductionProductLocalStateResetter.h"
#include "Installation/UserDefaultsProductInstallReceiptConsumer.h"
#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/InMemoryCredentialStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantro {
namespace {

const QString consumedKey = UserDefaultsProductInstallReceiptConsumer::productionKey;
const QUuid installation = QUuid::fromString(QStringLiteral("6ba7b810-9dad-51d1-80b4-00c04fd430c8"));
const StoredRefreshCredential leftBehind = test::CredentialStoreContract::first();
const StoredRefreshCredential signedIn = test::CredentialStoreContract::second();

class ScriptedReceiptReader final : public ProductInstallReceiptReading {
public:
    ProductInstallReceipt load() const override
    {
        // Counted before the error is thrown, so failed reads are included.
        ++loads;
        if (error)
            std::rethrow_exception(error);
        ProductInstallReceipt receipt;
        receipt.installationID = identifier;
        receipt.bundleIdentifier = ProductInstallReceipt::expectedBundleIdentifier;
        return receipt;
    }

    QUuid identifier = installation;
    std::exception_ptr error;
    mutable int loads = 0;
};

// A domain whose removal or writes can be made to fail the way a file that cannot be written
// does: the change is not kept.
class StubbornUserDefaults final : public InMemoryUserDefaults {
public:
    void removeAll() override
    {
        // Neither this nor a refused write reports anything, so a caller can notice the failure
        // only by reading the domain back.
        if (!keepEntriesOnRemoveAll)
            InMemoryUserDefaults::removeAll();
    }
    void setObject(const QString& key, const UserDefaultsValue& value) override
    {
        if (!refuseWrites)
            InMemoryUserDefaults::setObject(key, value);
    }

    bool keepEntriesOnRemoveAll = false;
    bool refuseWrites = false;
};

// Starts with a credential and a preference from an earlier installation and no consumed
// identifier. The resetter and the consumer work on the same defaults, so the identifier has to be
// written after the clearing, or it would be wiped with the rest.
struct Installation {
    Installation()
    {
        keychain->stored = leftBehind;
        defaults->setString(QStringLiteral("com.halvorane.product.shortcut"), QStringLiteral("kept"));
    }

    std::shared_ptr<test::InMemoryCredentialStore> keychain
        = std::make_shared<test::InMemoryCredentialStore>();
    std::shared_ptr<StubbornUserDefaults> defaults = std::make_shared<StubbornUserDefaults>();
    std::shared_ptr<ScriptedReceiptReader> reader = std::make_shared<ScriptedReceiptReader>();
    // Built from the members above, which must therefore stay declared before it.
    ProductInstallationBootstrapper bootstrapper { reader,
        std::make_shared<ProductionProductLocalStateResetter>(
            keychain, defaults, ProductInstallReceipt::expectedBundleIdentifier),
        std::make_shared<UserDefaultsProductInstallReceiptConsumer>(defaults, consumedKey) };

    std::optional<QString> consumed() const
    {
        const auto text = defaults->string(consumedKey);
        return text ? std::optional<QString>(*text) : std::nullopt;
    }
    // One entry stands for all preferences. The constructor sets it, so its absence means that a
    // reset took place.
    bool preferencesCleared() const
    {
        return !defaults->object(QStringLiteral("com.halvorane.product.shortcut"));
    }
};

TEST(ProductInstallationBootstrapperTest, ANewIdentifierResetsOnceAndTheSameOneKeepsEverything)
{
    Installation installed;
    test::runUntilFinished(installed.bootstrapper.prepare());
    EXPECT_EQ(installed.keychain->stored, std::nullopt);
    EXPECT_TRUE(installed.preferencesCleared());
    // The identifier is recorded as upper-case text without braces.
    EXPECT_EQ(installed.consumed(), QStringLiteral("6BA7B810-9DAD-51D1-80B4-00C04FD430C8"));

    // An ordinary relaunch: same receipt, nothing changes.
    installed.keychain->stored = signedIn;
    installed.defaults->setString(QStringLiteral("com.halvorane.product.shortcut"), QStringLiteral("kept"));
    test::runUntilFinished(installed.bootstrapper.prepare());
    EXPECT_EQ(installed.keychain->stored, signedIn);
    EXPECT_FALSE(installed.preferencesCleared());
    // Still 1 from the first call: a known identifier does not even attempt a deletion.
    EXPECT_EQ(installed.keychain->count("delete"), 1);

    // Installed again (or copied): another identifier starts afresh once more.
    installed.reader->identifier = QUuid::fromString(QStringLiteral("f47ac10b-58cc-5372-a567-0e02b2c3d479"));
    test::runUntilFinished(installed.bootstrapper.prepare());
    EXPECT_EQ(installed.keychain->stored, std::nullopt);
    EXPECT_TRUE(installed.preferencesCleared());
    EXPECT_EQ(installed.consumed(), QStringLiteral("F47AC10B-58CC-5372-A567-0E02B2C3D479"));
}

TEST(ProductInstallationBootstrapperTest,
    AFailureAtAnyStepLeavesTheIdentifierUnconsumedAndTheNextCallRepeatsAll)
{
    struct Case {
        const char* name;
        std::function<void(Installation&)> breakStep;
        std::function<void(Installation&)> mend;
        int expectedDeletesBeforeMending;
        bool preferencesClearedBeforeMending;
    };
    // The cases follow the order of the steps, and the last two columns show how far each one
    // gets. An unreadable receipt stops before the deletion, hence 0. A failing deletion counts as
    // one attempt but leaves the preferences alone. With refused writes the credential and the
    // preferences are already gone and just the record is absent, hence 1 and true.
    const Case cases[] = {
        { "receipt unreadable",
            [](Installation& i) {
                i.reader->error = std::make_exception_ptr(
                    ProductInstallReceiptError(ProductInstallReceiptError::Code::missing));
            },
            [](Installation& i) { i.reader->error = nullptr; }, 0, false },
        { "credential deletion fails",
            [](Installation& i) {
                i.keychain->deleteError = std::make_exception_ptr(
                    KeychainCredentialStore::Error(KeychainCredentialStore::Error::Code::locked));
            },
            [](Installation& i) { i.keychain->deleteError = nullptr; }, 1, false },
        { "preferences keep their entries",
            [](Installation& i) { i.defaults->keepEntriesOnRemoveAll = true; },
            [](Installation& i) { i.defaults->keepEntriesOnRemoveAll = false; }, 1, false },
        { "identifier does not read back", [](Installation& i) { i.defaults->refuseWrites = true; },
            [](Installation& i) { i.defaults->refuseWrites = false; }, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, as the delete count and the preferences would otherwise carry over.
        Installation installed;
        c.breakStep(installed);
        // The failures come from different steps with different error types, so just the throwing
        // is checked.
        EXPECT_ANY_THROW(test::runUntilFinished(installed.bootstrapper.prepare()));
        EXPECT_EQ(installed.consumed(), std::nullopt);
        EXPECT_EQ(installed.keychain->count("delete"), c.expectedDeletesBeforeMending);
        EXPECT_EQ(installed.preferencesCleared(), c.preferencesClearedBeforeMending);

        // A credential stored in between is still from the earlier installation's point of view:
        // the repeated sequence deletes it, clears the preferences and consumes the identifier.
        c.mend(installed);
        // Set again because some of the failures come after the credential is already gone.
        // Without this the final check would pass even if the repeated call deleted nothing.
        installed.keychain->stored = leftBehind;
        installed.defaults->setString(
            QStringLiteral("com.halvorane.product.shortcut"), QStringLiteral("kept"));
        test::runUntilFinished(installed.bootstrapper.prepare());
        EXPECT_EQ(installed.keychain->stored, std::nullopt);
        EXPECT_TRUE(installed.preferencesCleared());
        EXPECT_EQ(installed.consumed(), QStringLiteral("6BA7B810-9DAD-51D1-80B4-00C04FD430C8"));
    }
}

TEST(ProductInstallationBootstrapperTest, TwoFirstAccessesShareOnePreparationSoALaterCredentialSurvives)
{
    Installation installed;
    test::Gate deletion;
    // Holds the deletion open, so the first preparation is still running when the second is asked
    // for.
    installed.keychain->deleteGate = &deletion;

    auto first = installed.bootstrapper.prepare();
    auto second = installed.bootstrapper.prepare();
    // The monostate stands for the result of a task that returns nothing; once it is set, the task
    // has finished.
    std::optional<std::monostate> firstDone, secondDone;
    std::exception_ptr firstError, secondError;
    auto collectFirst = test::detail::collect(first, firstDone, firstError);
    auto collectSecond = test::detail::collect(second, secondDone, secondError);
    ASSERT_TRUE(test::runUntil([&] { return deletion.waitingCount() == 1; }));
    // Gives a second deletion time to show up. Checking at once could pass just because it had not
    // started yet.
    test::runFor(std::chrono::milliseconds(20));
    // Two preparations in flight would both be held at the deletion now.
    EXPECT_EQ(deletion.waitingCount(), 1U);

    deletion.open();
    ASSERT_TRUE(test::runUntil([&] { return firstDone && secondDone; }));
    EXPECT_FALSE(firstError);
    EXPECT_FALSE(secondError);

    // The sign-in that follows stores its credential; no late preparation deletes it.
    test::runUntilFinished(installed.keychain->replace(signedIn));
    test::runUntilFinished(installed.bootstrapper.prepare());
    EXPECT_EQ(installed.keychain->stored, signedIn);
    EXPECT_EQ(installed.keychain->count("delete"), 1);
    // One read for the shared preparation and one for the call after the sign-in. Separate
    // preparations for first and second would have made 3.
    EXPECT_EQ(installed.reader->loads, 2);
}

// Notes each call before it waits or fails, so the count includes failed preparations. It keeps a
// reference to the test's vector and a plain pointer to the gate, and owns neither, so both have
// to exist for as long as prepare may run.
class RecordingPreparer final : public ProductInstallationPreparing {
public:
    explicit RecordingPreparer(std::vector<std::string>& calls)
        : m_calls(calls)
    {
    }
    QCoro::Task<> prepare() override
    {
        m_calls.emplace_back("prepare");
        if (gate)
            co_await gate->wait();
        // Thrown inside the coroutine, the error is kept in the task and surfaces where the task
        // is awaited.
        if (error)
            std::rethrow_exception(error);
        co_return;
    }
    std::exception_ptr error;
    test::Gate* gate = nullptr;

private:
    std::vector<std::string>& m_calls;
};

TEST(InstallationReceiptCredentialStoreTest, PreparesBeforeLoadAndReplaceButNotBeforeDelete)
{
    auto keychain = std::make_shared<test::InMemoryCredentialStore>();
    std::vector<std::string> prepared;
    auto preparer = std::make_shared<RecordingPreparer>(prepared);
    InstallationReceiptCredentialStore store(keychain, preparer);

    test::runUntilFinished(store.replace(signedIn));
    EXPECT_EQ(test::runUntilFinished(store.load()), signedIn);
    test::runUntilFinished(store.deleteCredential());
    EXPECT_EQ(prepared.size(), 2U);
    EXPECT_EQ(keychain->calls, (std::vector<std::string> { "replace", "load", "delete" }));

    // A failed preparation is the operation's failure and the store is not touched; deleting
    // still works without a receipt.
    keychain->stored = signedIn;
    keychain->calls.clear();
    preparer->error
        = std::make_exception_ptr(ProductInstallReceiptError(ProductInstallReceiptError::Code::missing));
    for (const bool isLoad : { true, false }) {
        try {
            if (isLoad)
                test::runUntilFinished(store.load());
            else
                test::runUntilFinished(store.replace(leftBehind));
            ADD_FAILURE() << "the operation succeeded without a preparation";
        } catch (const ProductInstallReceiptError& error) {
            EXPECT_EQ(error.code(), ProductInstallReceiptError::Code::missing);
        }
    }
    // Empty although two operations were asked for: the failed preparation ended each of them
    // before the keychain was reached.
    EXPECT_TRUE(keychain->calls.empty());
    test::runUntilFinished(store.deleteCredential());
    EXPECT_EQ(keychain->stored, std::nullopt);
    // Two from the first part plus the failed load and the failed replace; neither deletion adds
    // one.
    EXPECT_EQ(prepared.size(), 4U);
}

TEST(InstallationReceiptCredentialStoreTest, ADeletionAskedForAfterAReplacementIsNeverOvertaken)
{
    auto keychain = std::make_shared<test::InMemoryCredentialStore>();
    std::vector<std::string> prepared;
    auto preparer = std::make_shared<RecordingPreparer>(prepared);
    test::Gate preparation;
    preparer->gate = &preparation;
    InstallationReceiptCredentialStore store(keychain, preparer);

    // The replacement waits for its preparation; the sign-out asked for meanwhile must still
    // come last, or the credential would outlive the sign-out.
    auto replacement = store.replace(signedIn);
    // A deletion needs no preparation, so on its own it could reach the keychain at once and run
    // before the replacement. The store has to hold it back behind the operation that was asked
    // for earlier.
    auto signOut = store.deleteCredential();
    ASSERT_TRUE(test::runUntil([&] { return preparation.waitingCount() == 1; }));
    // Gives the deletion a chance to overtake; the call list must still be empty afterwards.
    test::runFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(keychain->calls.empty());
    preparation.open();
    test::runUntilFinished(std::move(replacement));
    test::runUntilFinished(std::move(signOut));
    EXPECT_EQ(keychain->stored, std::nullopt);
    // In the opposite order the credential would still be stored, even though both operations had
    // succeeded.
    EXPECT_EQ(keychain->calls, (std::vector<std::string> { "replace", "delete" }));
}

} // namespace
} // namespace vantro
