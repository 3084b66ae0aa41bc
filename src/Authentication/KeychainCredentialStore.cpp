#include "Authentication/KeychainCredentialStore.h"

#include "Authentication/CredentialCodec.h"
#include "Support/Task.h"

#include <QByteArrayView>

#include <functional>

namespace vantro {

namespace {

// U+FFFD in UTF-8. A Secret Service that keeps secrets as text (KeePassXC) puts it where the
// stored bytes were not UTF-8: such an item is damaged, whatever the JSON around it says.
constexpr QByteArrayView replacementCharacter("\xEF\xBF\xBD");

} // namespace

KeychainCredentialStore::KeychainCredentialStore(
    std::shared_ptr<SecretItemStore> items, QString service, QString account)
    : m_items(std::move(items))
    , m_service(std::move(service))
    , m_account(std::move(account))
{
}

KeychainCredentialStore::~KeychainCredentialStore()
{
    // The queued operations hold what they need (the secret store, the key, this token), not
    // this object; stopping the token ends them without waiting for them.
    m_stop.request_stop();
}

QString KeychainCredentialStore::itemLabel()
{
    return QStringLiteral("Vantro sign-in session");
}

QByteArray KeychainCredentialStore::schemaName()
{
    return QByteArrayLiteral("com.halvorane.Vantro.Credential");
}

QCoro::Task<std::optional<StoredRefreshCredential>> KeychainCredentialStore::load()
{
    std::function<QCoro::Task<std::optional<StoredRefreshCredential>>()> operation
        = [items = m_items, key = SecretItemKey { m_service, m_account },
              token = m_stop.get_token()]() -> QCoro::Task<std::optional<StoredRefreshCredential>> {
        auto loading = items->load(key, token);
        const std::optional<QByteArray> data = co_await loading;
        if (!data)
            co_return std::nullopt;
        if (data->contains(replacementCharacter))
            throw Error(Error::Code::unexpectedData);
        co_return CredentialCodec::decode(*data);
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> KeychainCredentialStore::replace(StoredRefreshCredential credential)
{
    const SecretItemContent content { itemLabel(), QByteArrayLiteral("application/json"),
        CredentialCodec::encode(credential) };
    std::function<QCoro::Task<>()> operation = [items = m_items, key = SecretItemKey { m_service, m_account },
                                                   content, token = m_stop.get_token()]() -> QCoro::Task<> {
        auto replacing = items->replace(key, content, token);
        co_await replacing;
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> KeychainCredentialStore::deleteCredential()
{
    std::function<QCoro::Task<>()> operation = [items = m_items, key = SecretItemKey { m_service, m_account },
                                                   token = m_stop.get_token()]() -> QCoro::Task<> {
        auto removing = items->remove(key, token);
        co_await removing;
    };
    return m_queue.run(std::move(operation));
}

} // namespace vantro
