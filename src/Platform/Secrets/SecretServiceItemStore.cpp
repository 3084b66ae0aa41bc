#include "Platform/Secrets/SecretServiceItemStore.h"

#include "Platform/Secrets/SecretServiceConversation.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/CancellationError.h"
#include "Support/SecureZero.h"
#include "Support/Task.h"

#include <QDBusConnection>
#include <QTimer>

#include <functional>

namespace vantro {

namespace {

using Code = SecretStoreError::Code;
using Attributes = SecretServiceConversation::Attributes;

Attributes attributesOf(const SecretItemKey& key)
{
    return { { QStringLiteral("service"), key.service }, { QStringLiteral("account"), key.account } };
}

QCoro::Task<std::optional<QByteArray>> loadItem(SecretServiceConversation& conversation, SecretItemKey key)
{
    SecretServiceConversation::Found found = co_await conversation.search(attributesOf(key));
    if (found.unlocked.isEmpty() && !found.locked.isEmpty())
        found.unlocked = co_await conversation.unlock(found.locked);
    if (found.unlocked.isEmpty()) {
        // A locked item that could not be unlocked is not "nothing stored".
        if (!found.locked.isEmpty())
            throw SecretStoreError(Code::locked);
        co_return std::nullopt;
    }
    const std::unique_ptr<SecretServiceConversation::Session> session = co_await conversation.openSession();
    std::optional<QByteArray> secret = co_await conversation.secretOf(found.unlocked.first(), *session);
    if (!secret)
        throw SecretStoreError(Code::locked);
    co_return secret;
}

QCoro::Task<> replaceItem(
    SecretServiceConversation& conversation, QByteArray schemaName, SecretItemKey key, SecretItemContent content)
{
    const QDBusObjectPath collection = co_await conversation.defaultCollection();
    const SecretServiceConversation::Paths unlocked = co_await conversation.unlock({ collection });
    if (!unlocked.contains(collection))
        throw SecretStoreError(Code::locked);
    Attributes attributes = attributesOf(key);
    attributes.insert(QStringLiteral("xdg:schema"), QString::fromUtf8(schemaName));
    const std::unique_ptr<SecretServiceConversation::Session> session = co_await conversation.openSession();
    // The service replaces an item only when every attribute matches, the schema included.
    const QDBusObjectPath written = co_await conversation.createItem(
        collection, content.label, attributes, content.secret, content.contentType, *session);
    secureZero(content.secret);
    // One secret per key: whatever else carries this service and account goes (an item an
    // older build or another tool wrote under another schema, or in another collection).
    const SecretServiceConversation::Found found = co_await conversation.search(attributesOf(key));
    for (const QDBusObjectPath& item : found.unlocked + found.locked) {
        if (item != written)
            co_await conversation.deleteItem(item);
    }
}

QCoro::Task<> removeItems(SecretServiceConversation& conversation, SecretItemKey key)
{
    const SecretServiceConversation::Found found = co_await conversation.search(attributesOf(key));
    for (const QDBusObjectPath& item : found.unlocked)
        co_await conversation.deleteItem(item);
    // Locked items are not unlocked to be deleted; one left behind means the removal failed.
    if (!found.locked.isEmpty())
        throw SecretStoreError(Code::locked);
}

// Runs `operation` and waits for its outcome, for the caller's stop, for the store's
// destruction or for the deadline, whichever comes first. Touches nothing of the store,
// which may be gone by the time this resumes.
template <typename T>
QCoro::Task<T> run(std::function<QCoro::Task<T>(SecretServiceConversation&)> operation, QDBusConnection bus,
    std::chrono::milliseconds deadline, std::stop_token callerToken, std::stop_token storeToken)
{
    throwIfCancelled(callerToken);
    throwIfCancelled(storeToken);
    // Stops when the wait ends early, for whatever reason.
    std::stop_source ended;
    bool timedOut = false;
    const std::stop_callback onCallerStop(callerToken, [&ended] { ended.request_stop(); });
    const std::stop_callback onStoreStop(storeToken, [&ended] { ended.request_stop(); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut, &ended] {
        timedOut = true;
        ended.request_stop();
    });
    timer.start(deadline);

    SecretServiceConversation conversation(std::move(bus), ended.get_token());
    try {
        co_return co_await operation(conversation);
    } catch (const CancellationError&) {
        if (timedOut && !callerToken.stop_requested() && !storeToken.stop_requested())
            throw SecretStoreError(Code::locked);
        throw;
    }
}

} // namespace

SecretServiceItemStore::SecretServiceItemStore(QByteArray schemaName, std::chrono::milliseconds deadline)
    : SecretServiceItemStore(std::move(schemaName), deadline, QDBusConnection::sessionBus())
{
}

SecretServiceItemStore::SecretServiceItemStore(
    QByteArray schemaName, std::chrono::milliseconds deadline, const QDBusConnection& bus)
    : m_schemaName(std::move(schemaName))
    , m_deadline(deadline)
    , m_bus(std::make_unique<const QDBusConnection>(bus))
{
}

SecretServiceItemStore::~SecretServiceItemStore()
{
    m_stop.request_stop();
}

QCoro::Task<std::optional<QByteArray>> SecretServiceItemStore::load(SecretItemKey key, std::stop_token token)
{
    std::function<QCoro::Task<std::optional<QByteArray>>(SecretServiceConversation&)> operation
        = [key](SecretServiceConversation& conversation) { return loadItem(conversation, key); };
    return run(std::move(operation), *m_bus, m_deadline, std::move(token), m_stop.get_token());
}

QCoro::Task<> SecretServiceItemStore::replace(SecretItemKey key, SecretItemContent content, std::stop_token token)
{
    std::function<QCoro::Task<>(SecretServiceConversation&)> operation
        = [schemaName = m_schemaName, key, content = std::move(content)](
              SecretServiceConversation& conversation) { return replaceItem(conversation, schemaName, key, content); };
    return run(std::move(operation), *m_bus, m_deadline, std::move(token), m_stop.get_token());
}

QCoro::Task<> SecretServiceItemStore::remove(SecretItemKey key, std::stop_token token)
{
    std::function<QCoro::Task<>(SecretServiceConversation&)> operation
        = [key](SecretServiceConversation& conversation) { return removeItems(conversation, key); };
    return run(std::move(operation), *m_bus, m_deadline, std::move(token), m_stop.get_token());
}

} // namespace vantro
