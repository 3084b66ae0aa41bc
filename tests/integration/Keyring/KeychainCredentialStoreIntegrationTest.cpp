// The credential store against the session's Secret Service, unlocked (gnome-keyring started by
// desktop-session, or KeePassXC with a database of its own): the store contract, one item per
// service and account, and a damaged item left alone. A locked keyring has suites of its own.
#include "Authentication/CredentialCodec.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Support/JsonDecodingError.h"

#include "KeyringTestSupport.h"
#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using test::secretItemCount;
using test::storeRawSecret;

// Builds a fresh item store on each call, with the constructor's default wait and connection. Two
// stores made here therefore meet only in the session's keyring, where an item outlives the store
// that wrote it.
std::shared_ptr<SecretItemStore> sessionKeyring()
{
    return std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName());
}

TEST(KeychainCredentialStoreIntegrationTest, FollowsTheStoreContract)
{
    KeychainCredentialStore store(
        sessionKeyring(), QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    // The check for an empty store goes first: an item already held for this account would make it
    // fail.
    test::CredentialStoreContract::emptyStoreLoadsNothingAndDeletesQuietly(store);
    test::CredentialStoreContract::replaceOverwritesAndRoundTrips(store);
    test::CredentialStoreContract::operationsTakeEffectInCallOrder(store);
}

// The two stores differ in account alone, so a replace or delete that matched items by service
// only would touch the other store's item and fail here.
TEST(KeychainCredentialStoreIntegrationTest, ReplaceKeepsOneItemPerServiceAndAccount)
{
    KeychainCredentialStore store(
        sessionKeyring(), QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    KeychainCredentialStore other(
        sessionKeyring(), QStringLiteral("com.halvorane.macos"), QStringLiteral("other-account"));
    // The second replace must overwrite: a store that merely added an item would make the count 2.
    // The other account is written last, and with a different credential, so a mix-up of accounts
    // would show in what the first store loads.
    runUntilFinished(store.replace(test::CredentialStoreContract::first()));
    runUntilFinished(store.replace(test::CredentialStoreContract::second()));
    runUntilFinished(other.replace(test::CredentialStoreContract::first()));
    EXPECT_EQ(secretItemCount("com.halvorane.macos", "current-session"), 1);
    EXPECT_EQ(runUntilFinished(store.load()), test::CredentialStoreContract::second());
    EXPECT_EQ(runUntilFinished(other.load()), test::CredentialStoreContract::first());

    runUntilFinished(store.deleteCredential());
    EXPECT_EQ(secretItemCount("com.halvorane.macos", "current-session"), 0);
    EXPECT_EQ(secretItemCount("com.halvorane.macos", "other-account"), 1);
    // The keyring is shared by the whole run, so the second account's item is removed too.
    runUntilFinished(other.deleteCredential());
}

TEST(KeychainCredentialStoreIntegrationTest, DamagedItemFailsToLoadAndStaysUntilReplaced)
{
    // Which exception a damaged item must raise: shape is CredentialCodec::Error, json is
    // JsonDecodingError, and replacementCharacter is the store's own error with unexpectedData.
    // The last value accepts either of the latter two.
    enum class Failure { shape, json, replacementCharacter, jsonOrReplacementCharacter };
    struct Case {
        QByteArray data;
        Failure failure;
    };
    // A null refreshToken counts as json, while an unknown key counts as shape even when its value
    // is null. The bytes ef bf bd are valid UTF-8 for U+FFFD, so that item parses as JSON and must
    // still be refused; ff never occurs in valid UTF-8.
    const std::vector<Case> cases {
        { R"(["r","s"])", Failure::shape },
        { R"({"refreshToken":"r","sessionID":"s","extra":null})", Failure::shape },
        { "not json", Failure::json },
        { R"({"refreshToken":null,"sessionID":"s"})", Failure::json },
        { "{\"refreshToken\":\"r\xef\xbf\xbd\",\"sessionID\":\"s\"}", Failure::replacementCharacter },
        // Kept as bytes (gnome-keyring), or as text with U+FFFD in their place (KeePassXC).
        { "{\"refreshToken\":\"r\xff\",\"sessionID\":\"s\"}", Failure::jsonOrReplacementCharacter },
    };
    KeychainCredentialStore store(
        sessionKeyring(), QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    for (const auto& c : cases) {
        // Traced as hex because a payload may not be valid UTF-8: "not json" shows as
        // 6e6f74206a736f6e.
        SCOPED_TRACE(c.data.toHex().toStdString());
        // Written past the store, which encodes only whole credentials. From the second case on,
        // this write meets the damaged item of the case before.
        storeRawSecret(test::credentialSecretSchema(), "com.halvorane.macos", "current-session", c.data);
        try {
            runUntilFinished(store.load());
            ADD_FAILURE() << "loaded a damaged item";
        } catch (const CredentialCodec::Error&) {
            EXPECT_EQ(c.failure, Failure::shape);
        } catch (const JsonDecodingError&) {
            EXPECT_TRUE(c.failure == Failure::json || c.failure == Failure::jsonOrReplacementCharacter);
        } catch (const KeychainCredentialStore::Error& error) {
            EXPECT_TRUE(c.failure == Failure::replacementCharacter
                || c.failure == Failure::jsonOrReplacementCharacter);
            EXPECT_EQ(error.code(), KeychainCredentialStore::Error::Code::unexpectedData);
        }
        // A count of 0 would mean the failed load removed the item, 2 that the raw write landed
        // beside the previous one.
        EXPECT_EQ(secretItemCount("com.halvorane.macos", "current-session"), 1);
    }
    // Replacing must work over the last damaged item, without needing to read it first.
    runUntilFinished(store.replace(test::CredentialStoreContract::first()));
    EXPECT_EQ(runUntilFinished(store.load()), test::CredentialStoreContract::first());
    EXPECT_EQ(secretItemCount("com.halvorane.macos", "current-session"), 1);
    runUntilFinished(store.deleteCredential());
}

TEST(KeychainCredentialStoreIntegrationTest, ReplaceRemovesAnItemWrittenUnderAnotherSchema)
{
    KeychainCredentialStore store(
        sessionKeyring(), QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    // Same service and account under a different schema: a replace that looked only among its own
    // schema's items would leave this one behind and make the count 2.
    storeRawSecret(test::anySecretSchema(), "com.halvorane.macos", "current-session",
        R"({"refreshToken":"old","sessionID":"old"})");
    runUntilFinished(store.replace(test::CredentialStoreContract::second()));
    EXPECT_EQ(secretItemCount("com.halvorane.macos", "current-session"), 1);
    EXPECT_EQ(runUntilFinished(store.load()), test::CredentialStoreContract::second());
    runUntilFinished(store.deleteCredential());
    EXPECT_EQ(secretItemCount("com.halvorane.macos", "current-session"), 0);
}

} // namespace
} // namespace vantro
