// The credential store against a real gnome-keyring on a private D-Bus session (started
// unlocked by desktop-session): the store contract, one item per service and account, a
// damaged item left alone, and a locked keyring whose failures surface without deleting.
#include "Authentication/CredentialCodec.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Support/JsonDecodingError.h"

#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#undef signals
#include <libsecret/secret.h>

namespace vantro {
namespace {

using test::runUntilFinished;

const SecretSchema& anySchema()
{
    // Matches on the two attributes only, like the store itself.
    static const SecretSchema schema = { "org.example.Any", SECRET_SCHEMA_DONT_MATCH_NAME,
        { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return schema;
}

// How many items carry this service and account, locked ones included (their attributes
// stay readable while the keyring is locked).
int itemCount(const char* service, const char* account)
{
    GError* error = nullptr;
    GList* items = secret_password_search_sync(
        &anySchema(), SECRET_SEARCH_ALL, nullptr, &error, "service", service, "account", account, nullptr);
    if (error) {
        ADD_FAILURE() << "search failed: " << error->message;
        g_error_free(error);
        return -1;
    }
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

// The schema the store writes its item under.
const SecretSchema& storeSchema()
{
    static const SecretSchema schema = { "com.halvorane.Vantro.Credential", SECRET_SCHEMA_DONT_MATCH_NAME,
        { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return schema;
}

// Writes raw bytes as the item's secret under `schema`: the store's own (a damaged item) or
// another (an item some other tool wrote for the same service and account).
void storeRaw(const SecretSchema& schema, const char* service, const char* account, const QByteArray& data)
{
    GError* error = nullptr;
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/json");
    secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error,
        "service", service, "account", account, nullptr);
    secret_value_unref(value);
    if (error) {
        ADD_FAILURE() << "store failed: " << error->message;
        g_error_free(error);
    }
}

void lockDefaultCollection()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_EQ(error, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_EQ(error, nullptr) << error->message;
}

TEST(KeychainCredentialStoreIntegrationTest, FollowsTheStoreContract)
{
    KeychainCredentialStore store(QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    test::CredentialStoreContract::emptyStoreLoadsNothingAndDeletesQuietly(store);
    test::CredentialStoreContract::replaceOverwritesAndRoundTrips(store);
    test::CredentialStoreContract::operationsTakeEffectInCallOrder(store);
}

TEST(KeychainCredentialStoreIntegrationTest, ReplaceKeepsOneItemPerServiceAndAccount)
{
    KeychainCredentialStore store(QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    KeychainCredentialStore other(QStringLiteral("com.halvorane.macos"), QStringLiteral("other-account"));
    runUntilFinished(store.replace(test::CredentialStoreContract::first()));
    runUntilFinished(store.replace(test::CredentialStoreContract::second()));
    runUntilFinished(other.replace(test::CredentialStoreContract::first()));
    EXPECT_EQ(itemCount("com.halvorane.macos", "current-session"), 1);
    EXPECT_EQ(runUntilFinished(store.load()), test::CredentialStoreContract::second());
    EXPECT_EQ(runUntilFinished(other.load()), test::CredentialStoreContract::first());

    runUntilFinished(store.deleteCredential());
    EXPECT_EQ(itemCount("com.halvorane.macos", "current-session"), 0);
    EXPECT_EQ(itemCount("com.halvorane.macos", "other-account"), 1);
    runUntilFinished(other.deleteCredential());
}

TEST(KeychainCredentialStoreIntegrationTest, DamagedItemFailsToLoadAndStaysUntilReplaced)
{
    struct Case {
        QByteArray data;
        bool shapeError; // else a JSON failure
    };
    const std::vector<Case> cases {
        { R"(["r","s"])", true },
        { R"({"refreshToken":"r","sessionID":"s","extra":null})", true },
        { "not json", false },
        { R"({"refreshToken":null,"sessionID":"s"})", false },
    };
    KeychainCredentialStore store(QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        storeRaw(storeSchema(), "com.halvorane.macos", "current-session", c.data);
        if (c.shapeError)
            EXPECT_THROW(runUntilFinished(store.load()), CredentialCodec::Error);
        else
            EXPECT_THROW(runUntilFinished(store.load()), JsonDecodingError);
        EXPECT_EQ(itemCount("com.halvorane.macos", "current-session"), 1);
    }
    runUntilFinished(store.replace(test::CredentialStoreContract::first()));
    EXPECT_EQ(runUntilFinished(store.load()), test::CredentialStoreContract::first());
    EXPECT_EQ(itemCount("com.halvorane.macos", "current-session"), 1);
    runUntilFinished(store.deleteCredential());
}

TEST(KeychainCredentialStoreIntegrationTest, ReplaceRemovesAnItemWrittenUnderAnotherSchema)
{
    KeychainCredentialStore store(QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    storeRaw(
        anySchema(), "com.halvorane.macos", "current-session", R"({"refreshToken":"old","sessionID":"old"})");
    runUntilFinished(store.replace(test::CredentialStoreContract::second()));
    EXPECT_EQ(itemCount("com.halvorane.macos", "current-session"), 1);
    EXPECT_EQ(runUntilFinished(store.load()), test::CredentialStoreContract::second());
    runUntilFinished(store.deleteCredential());
    EXPECT_EQ(itemCount("com.halvorane.macos", "current-session"), 0);
}

// Runs last: the keyring stays locked afterwards (unlocking needs a prompt, and there is no
// display to show one).
TEST(KeychainCredentialStoreIntegrationTest, ZLockedKeyringFailuresSurfaceAndNothingIsDeleted)
{
    KeychainCredentialStore store(QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    runUntilFinished(store.replace(test::CredentialStoreContract::first()));
    lockDefaultCollection();

    const auto expectStoreError = [](auto task) {
        try {
            runUntilFinished(std::move(task), std::chrono::seconds(30));
            ADD_FAILURE() << "succeeded on a locked keyring";
        } catch (const KeychainCredentialStore::Error& error) {
            EXPECT_NE(error.status, KeychainCredentialStore::Error::unexpectedData);
        }
    };
    expectStoreError(store.load());
    expectStoreError(store.replace(test::CredentialStoreContract::second()));
    expectStoreError(store.deleteCredential());
    EXPECT_EQ(itemCount("com.halvorane.macos", "current-session"), 1);
}

} // namespace
} // namespace vantro
