/*
 * Plants, counts and locks keyring items through libsecret's blocking calls, independently of the
 * store under test. Both schemas come from one builder and are made on first use. Failures are
 * recorded with gtest inside the helper, which returns to its caller, so the test itself carries
 * on.
 */
#include "KeyringTestSupport.h"

#include "Authentication/KeychainCredentialStore.h"

#include <gtest/gtest.h>

namespace vantro::test {

namespace {

// The schema keeps the pointer it is given, so the name must live as long as the schema does.
SecretSchema schemaNamed(const char* name)
{
    return SecretSchema { name, SECRET_SCHEMA_DONT_MATCH_NAME,
        { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
}

} // namespace

const SecretSchema& anySecretSchema()
{
    static const SecretSchema schema = schemaNamed("org.example.Any");
    return schema;
}

const SecretSchema& credentialSecretSchema()
{
    // Static because the schema below points into its bytes.
    static const QByteArray name = KeychainCredentialStore::schemaName();
    static const SecretSchema schema = schemaNamed(name.constData());
    return schema;
}

int secretItemCount(const char* service, const char* account)
{
    GError* error = nullptr;
    // Without the unlock flag the search leaves locked items locked. The attribute list must end
    // in nullptr.
    GList* items = secret_password_search_sync(&anySecretSchema(), SECRET_SEARCH_ALL, nullptr, &error,
        "service", service, "account", account, nullptr);
    if (error) {
        ADD_FAILURE() << "search failed: " << error->message;
        g_error_free(error);
        return -1;
    }
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

void storeRawSecret(
    const SecretSchema& schema, const char* service, const char* account, const QByteArray& data)
{
    GError* error = nullptr;
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/json");
    secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error,
        "service", service, "account", account, nullptr);
    // Released before the error check, so both outcomes free it.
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
    // An alias with no collection gives null without setting an error.
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    // Frees only the list node; the collection's reference is dropped separately.
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    // Checked after the releases, so a failed lock leaks nothing; the message is read only when
    // the assertion fails.
    ASSERT_EQ(error, nullptr) << error->message;
}

void forgetSecretService()
{
    secret_service_disconnect();
}

} // namespace vantro::test
