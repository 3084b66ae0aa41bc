#include "Authentication/KeychainCredentialStore.h"

#include "Authentication/CredentialCodec.h"
#include "Support/Worker.h"

#include <functional>

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>

namespace vantro {

namespace {

// Items are matched on "service" and "account" alone: the schema's name is not among the
// attributes searched, so an item written by any client with the same pair is this item.
const SecretSchema& credentialSchema()
{
    static const SecretSchema schema = {
        "com.halvorane.Vantro.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return schema;
}

qint32 statusOf(const GError* error)
{
    using Error = KeychainCredentialStore::Error;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            return Error::locked;
        return Error::failed;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return Error::denied;
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return Error::unavailable;
        default:
            return Error::failed;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_DBUS_ERROR:
            return Error::unavailable;
        case G_IO_ERROR_PERMISSION_DENIED:
            return Error::denied;
        case G_IO_ERROR_CANCELLED: // a prompt that nobody could answer
            return Error::locked;
        default:
            return Error::failed;
        }
    }
    return Error::failed;
}

// Throws the store's error for `error` and frees it.
[[noreturn]] void throwAndFree(GError* error)
{
    const qint32 status = statusOf(error);
    g_error_free(error);
    throw KeychainCredentialStore::Error(status);
}

// Whether any item with these attributes exists, locked ones included: their attributes stay
// readable while their secrets do not.
bool anyItemExists(const QByteArray& service, const QByteArray& account)
{
    GError* error = nullptr;
    GList* items = secret_password_search_sync(&credentialSchema(), SECRET_SEARCH_ALL, nullptr, &error,
        "service", service.constData(), "account", account.constData(), nullptr);
    if (error)
        throwAndFree(error);
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    return found;
}

std::optional<QByteArray> lookup(const QByteArray& service, const QByteArray& account)
{
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(&credentialSchema(), nullptr, &error, "service",
        service.constData(), "account", account.constData(), nullptr);
    if (error)
        throwAndFree(error);
    if (!value) {
        // A locked item that could not be unlocked is not "nothing stored".
        if (anyItemExists(service, account))
            throw KeychainCredentialStore::Error(KeychainCredentialStore::Error::locked);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<QByteArray> data;
    if (bytes)
        data = QByteArray(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    if (!data)
        throw KeychainCredentialStore::Error(KeychainCredentialStore::Error::unexpectedData);
    return data;
}

// The Secret Service replaces an item only when every attribute matches, the schema name
// included. An item with the same service and account written under another schema (by an
// older build, or another tool) would stay beside ours; one credential per service and
// account means removing it once ours is written.
void removeForeignItems(const QByteArray& service, const QByteArray& account)
{
    GError* error = nullptr;
    GList* items = secret_password_search_sync(&credentialSchema(), SECRET_SEARCH_ALL, nullptr, &error,
        "service", service.constData(), "account", account.constData(), nullptr);
    if (error)
        throwAndFree(error);
    for (GList* entry = items; entry; entry = entry->next) {
        if (!SECRET_IS_ITEM(entry->data))
            continue;
        SecretItem* item = SECRET_ITEM(entry->data);
        GHashTable* attributes = secret_item_get_attributes(item);
        const auto* schemaName = static_cast<const char*>(g_hash_table_lookup(attributes, "xdg:schema"));
        const bool ours = schemaName && qstrcmp(schemaName, credentialSchema().name) == 0;
        g_hash_table_unref(attributes);
        if (ours)
            continue;
        secret_item_delete_sync(item, nullptr, &error);
        if (error) {
            g_list_free_full(items, g_object_unref);
            throwAndFree(error);
        }
    }
    g_list_free_full(items, g_object_unref);
}

void store(const QByteArray& service, const QByteArray& account, const QByteArray& data)
{
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/json");
    GError* error = nullptr;
    const QByteArray label = KeychainCredentialStore::itemLabel().toUtf8();
    // Replaces the data of an item with the same attributes, or adds one.
    secret_password_store_binary_sync(&credentialSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
        value, nullptr, &error, "service", service.constData(), "account", account.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        throwAndFree(error);
    removeForeignItems(service, account);
}

void clear(const QByteArray& service, const QByteArray& account)
{
    GError* error = nullptr;
    // FALSE without an error: there was nothing to delete.
    secret_password_clear_sync(&credentialSchema(), nullptr, &error, "service", service.constData(),
        "account", account.constData(), nullptr);
    if (error)
        throwAndFree(error);
    // Locked items are skipped without an error; a deletion that left one behind failed.
    if (anyItemExists(service, account))
        throw KeychainCredentialStore::Error(KeychainCredentialStore::Error::locked);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
    , m_worker(std::make_unique<Worker>(QStringLiteral("vantro-keyring")))
{
}

// The worker's jobs own copies of what they use; the ones still queued run on after the
// store is gone.
KeychainCredentialStore::~KeychainCredentialStore() = default;

QString KeychainCredentialStore::itemLabel()
{
    return QStringLiteral("Vantro sign-in session");
}

QCoro::Task<std::optional<StoredRefreshCredential>> KeychainCredentialStore::load()
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = m_account.toUtf8();
    std::function<std::optional<QByteArray>()> job = [service, account] { return lookup(service, account); };
    const std::optional<QByteArray> data = co_await m_worker->run(std::move(job));
    if (!data)
        co_return std::nullopt;
    co_return CredentialCodec::decode(*data);
}

QCoro::Task<> KeychainCredentialStore::replace(StoredRefreshCredential credential)
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = m_account.toUtf8();
    const QByteArray data = CredentialCodec::encode(credential);
    std::function<void()> job = [service, account, data] { store(service, account, data); };
    co_await m_worker->run(std::move(job));
}

QCoro::Task<> KeychainCredentialStore::deleteCredential()
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = m_account.toUtf8();
    std::function<void()> job = [service, account] { clear(service, account); };
    co_await m_worker->run(std::move(job));
}

} // namespace vantro
