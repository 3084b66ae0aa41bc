#include "Platform/Secrets/SecretServiceItemStore.h"

#include "Platform/Secrets/SecretServiceConversation.h"
#include "Platform/Secrets/SecretServicePromptGate.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/CancellationError.h"
#include "Support/SecureZero.h"
#include "Support/Task.h"
#include "Support/Worker.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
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

// The items with `key`. With no default collection there is no keyring that could hold them:
// nothing is stored, and nothing is searched (KeePassXC with no database open would hold the
// search and show its unlock dialog, which a launch has no business doing). A search that
// finds nothing is not trusted while the default collection is locked: KeePassXC searches
// only open databases, so a locked one answers with nothing at all. The collection is then
// unlocked (the user is asked) and searched again; if it stays locked, the answer is
// `locked`, never "nothing stored".
QCoro::Task<SecretServiceConversation::Found> searchItems(SecretServiceConversation& conversation, SecretItemKey key)
{
    const std::optional<QDBusObjectPath> collection = co_await conversation.defaultCollection();
    if (!collection)
        co_return SecretServiceConversation::Found {};
    SecretServiceConversation::Found found = co_await conversation.search(attributesOf(key));
    if (!found.isEmpty())
        co_return found;
    const bool locked = co_await conversation.isLocked(*collection);
    if (!locked)
        co_return found;
    const SecretServiceConversation::Paths unlocked = co_await conversation.unlock({ *collection });
    if (!unlocked.contains(*collection))
        throw SecretStoreError(Code::locked);
    co_return co_await conversation.search(attributesOf(key));
}

// `items` unlocked: those already unlocked, and the locked ones once the user has allowed it.
// One that stays locked fails as `locked`.
QCoro::Task<SecretServiceConversation::Paths> unlockedItems(
    SecretServiceConversation& conversation, SecretServiceConversation::Found items)
{
    if (items.locked.isEmpty())
        co_return items.unlocked;
    const SecretServiceConversation::Paths unlocked = co_await conversation.unlock(items.locked);
    for (const QDBusObjectPath& item : std::as_const(items.locked)) {
        if (!unlocked.contains(item))
            throw SecretStoreError(Code::locked);
    }
    co_return items.unlocked + items.locked;
}

// Deletes every item with `key` but `kept`, unlocking what comes back locked first (KeePassXC
// reports each item locked to a client it has not yet granted access). Searches again after:
// an item left behind (a deletion the user declined) fails the removal.
QCoro::Task<> removeItemsExcept(
    SecretServiceConversation& conversation, SecretItemKey key, std::optional<QDBusObjectPath> kept)
{
    SecretServiceConversation::Found found = co_await searchItems(conversation, key);
    found.unlocked.removeAll(kept.value_or(QDBusObjectPath()));
    found.locked.removeAll(kept.value_or(QDBusObjectPath()));
    if (found.isEmpty())
        co_return;
    const SecretServiceConversation::Paths doomed = co_await unlockedItems(conversation, found);
    for (const QDBusObjectPath& item : doomed)
        co_await conversation.deleteItem(item);
    SecretServiceConversation::Found left = co_await conversation.search(attributesOf(key));
    left.unlocked.removeAll(kept.value_or(QDBusObjectPath()));
    left.locked.removeAll(kept.value_or(QDBusObjectPath()));
    if (!left.locked.isEmpty())
        throw SecretStoreError(Code::locked);
    if (!left.unlocked.isEmpty())
        throw SecretStoreError(Code::failed);
}

QCoro::Task<std::optional<QByteArray>> loadItem(SecretServiceConversation& conversation, SecretItemKey key)
{
    SecretServiceConversation::Found found = co_await searchItems(conversation, key);
    if (found.isEmpty())
        co_return std::nullopt;
    // Any one of them: a replace() leaves one item per key.
    if (found.unlocked.isEmpty())
        found.unlocked = co_await unlockedItems(conversation, { {}, { found.locked.first() } });
    const std::unique_ptr<SecretServiceConversation::Session> session = co_await conversation.openSession();
    std::optional<QByteArray> secret = co_await conversation.secretOf(found.unlocked.first(), *session);
    if (!secret)
        throw SecretStoreError(Code::locked);
    co_return secret;
}

QCoro::Task<> replaceItem(
    SecretServiceConversation& conversation, QByteArray schemaName, SecretItemKey key, SecretItemContent content)
{
    std::optional<QDBusObjectPath> collection = co_await conversation.defaultCollection();
    // No keyring yet, or none open: the service makes one once the user agrees (gnome-keyring
    // asks for its password, KeePassXC offers to create or open a database).
    if (!collection)
        collection = co_await conversation.createDefaultCollection(QStringLiteral("Default keyring"));
    const SecretServiceConversation::Paths unlocked = co_await conversation.unlock({ *collection });
    if (!unlocked.contains(*collection))
        throw SecretStoreError(Code::locked);
    Attributes attributes = attributesOf(key);
    attributes.insert(QStringLiteral("xdg:schema"), QString::fromUtf8(schemaName));
    const std::unique_ptr<SecretServiceConversation::Session> session = co_await conversation.openSession();
    // The service replaces an item only when every attribute matches, the schema included.
    const QDBusObjectPath written = co_await conversation.createItem(
        *collection, content.label, attributes, content.secret, content.contentType, *session);
    secureZero(content.secret);
    // One secret per key: whatever else carries this service and account goes (an item an
    // older build or another tool wrote under another schema, or in another collection).
    co_await removeItemsExcept(conversation, key, written);
}

QCoro::Task<> removeItems(SecretServiceConversation& conversation, SecretItemKey key)
{
    co_await removeItemsExcept(conversation, key, std::nullopt);
}

// Runs `operation` and waits for its outcome, for the caller's stop, for the store's
// destruction or for the deadline, whichever comes first; a prompt open at the deadline takes
// it over (it is closed, and its outcome decides). Touches nothing of the store, which may be
// gone by the time this resumes.
template <typename T>
QCoro::Task<T> run(std::function<QCoro::Task<T>(SecretServiceConversation&)> operation, QDBusConnection bus,
    std::shared_ptr<SecretServicePromptGate> gate, std::shared_ptr<Worker> worker,
    std::chrono::milliseconds deadline, std::stop_token callerToken, std::stop_token storeToken)
{
    throwIfCancelled(callerToken);
    throwIfCancelled(storeToken);
    // Stops when the wait ends early, for whatever reason.
    std::stop_source ended;
    bool timedOut = false;
    const std::stop_callback onCallerStop(callerToken, [&ended] { ended.request_stop(); });
    const std::stop_callback onStoreStop(storeToken, [&ended] { ended.request_stop(); });
    SecretServiceConversation conversation(std::move(bus), std::move(gate),
        QDeadlineTimer(deadline, Qt::PreciseTimer), std::move(worker), ended.get_token(), storeToken);
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire a twentieth early: the user gets the whole deadline.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut, &ended, &conversation] {
        timedOut = true;
        if (!conversation.takeOverDeadline())
            ended.request_stop();
    });
    timer.start(deadline);

    try {
        co_return co_await operation(conversation);
    } catch (const CancellationError&) {
        const bool unanswered = timedOut && !callerToken.stop_requested() && !storeToken.stop_requested();
        conversation.logEndedEarly(unanswered);
        if (unanswered)
            throw SecretStoreError(conversation.unansweredFailure());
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
    , m_gate(SecretServicePromptGate::forConnection(bus.name()))
    , m_worker(std::make_shared<Worker>(QStringLiteral("secret-service")))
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
    return run(std::move(operation), *m_bus, m_gate, m_worker, m_deadline, std::move(token), m_stop.get_token());
}

QCoro::Task<> SecretServiceItemStore::replace(SecretItemKey key, SecretItemContent content, std::stop_token token)
{
    std::function<QCoro::Task<>(SecretServiceConversation&)> operation
        = [schemaName = m_schemaName, key, content = std::move(content)](
              SecretServiceConversation& conversation) { return replaceItem(conversation, schemaName, key, content); };
    return run(std::move(operation), *m_bus, m_gate, m_worker, m_deadline, std::move(token), m_stop.get_token());
}

QCoro::Task<> SecretServiceItemStore::remove(SecretItemKey key, std::stop_token token)
{
    std::function<QCoro::Task<>(SecretServiceConversation&)> operation
        = [key](SecretServiceConversation& conversation) { return removeItems(conversation, key); };
    return run(std::move(operation), *m_bus, m_gate, m_worker, m_deadline, std::move(token), m_stop.get_token());
}

} // namespace vantro
