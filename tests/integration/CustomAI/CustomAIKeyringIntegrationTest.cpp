// The custom-AI secret store against a real gnome-keyring on a private D-Bus session (started
// unlocked by desktop-session): the same contract as against the fake, and the attributes
// an item is found by.
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "Platform/Secrets/SecretServiceItemStore.h"

#include "../Keyring/KeyringTestSupport.h"
#include "support/CustomAISecretStoreContract.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;

const QByteArray service = CustomAIKeychainSecretStore::service.toUtf8();

// The schema the store writes under: writing raw bytes under it replaces the store's item.
const SecretSchema& storeSchema()
{
    static const QByteArray name = CustomAIKeychainSecretStore::schemaName();
    static const SecretSchema schema { name.constData(), SECRET_SCHEMA_DONT_MATCH_NAME,
        { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return schema;
}

test::CustomAISecretStoreBacking sessionBacking()
{
    return { [](const QString& account, const QByteArray& bytes) {
                test::storeRawSecret(storeSchema(), service.constData(), account.toUtf8().constData(), bytes);
            },
        [](const QString& account) {
            return test::secretItemCount(service.constData(), account.toUtf8().constData());
        } };
}

TEST(CustomAIKeyringIntegrationTest, FollowsTheStoreContract)
{
    CustomAIKeychainSecretStore store(
        std::make_shared<SecretServiceItemStore>(CustomAIKeychainSecretStore::schemaName()));
    test::CustomAISecretStoreContract::absentItemsLoadAsNoneAndRemoveQuietly(store, sessionBacking());
    test::CustomAISecretStoreContract::replaceRoundTripsOneItemPerReference(store, sessionBacking());
    test::CustomAISecretStoreContract::valueTestHoldsBothWays(store, sessionBacking());
}

TEST(CustomAIKeyringIntegrationTest, ItemIsFoundByServiceAndAccountAndHoldsTheValueBytes)
{
    CustomAIKeychainSecretStore store(
        std::make_shared<SecretServiceItemStore>(CustomAIKeychainSecretStore::schemaName()));
    const CustomAISecretReference reference { CustomAIServiceCategory::asr, "volcengine",
        CustomAIFieldID::apiKey };
    runUntilFinished(
        store.replace(SecretString(QStringLiteral("sk-火山")), reference), std::chrono::seconds(30));

    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(&test::anySecretSchema(), nullptr, &error,
        "service", "com.halvorane.macos.custom-ai", "account", "asr.volcengine.api-key", nullptr);
    ASSERT_EQ(error, nullptr);
    ASSERT_NE(value, nullptr);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    EXPECT_EQ(QByteArray(bytes, static_cast<qsizetype>(length)), QStringLiteral("sk-火山").toUtf8());
    secret_value_unref(value);

    // An item under the same account of another service is another item.
    test::storeRawSecret(test::anySecretSchema(), "org.example.other", "asr.volcengine.api-key", "other");
    runUntilFinished(store.remove(reference), std::chrono::seconds(30));
    EXPECT_EQ(test::secretItemCount("com.halvorane.macos.custom-ai", "asr.volcengine.api-key"), 0);
    EXPECT_EQ(test::secretItemCount("org.example.other", "asr.volcengine.api-key"), 1);
}

} // namespace
} // namespace vantro
