/*
 * Keeps secrets in memory and imitates a service that answers later, fails or stays silent.
 * load(), replace() and remove() each note their name, wait in answer(), and touch the items only
 * if it did not throw. item() and setItem() skip all that, so a test can inspect or seed the store
 * directly.
 */
#include "Platform/Secrets/FakeSecretItemStore.h"

#include "Support/Task.h"

namespace vantro {

namespace {

std::pair<QString, QString> indexOf(const SecretItemKey& key)
{
    return { key.service, key.account };
}

} // namespace

QCoro::Task<> FakeSecretItemStore::answer(std::stop_token token)
{
    // A token cancelled beforehand throws here, before the call counts as pending.
    throwIfCancelled(token);
    ++m_pending;
    // Read once at the start: clearing `unanswered` later does not let a waiting call go.
    const bool waitsForEver = unanswered;
    auto state = std::make_shared<detail::TaskState<void>>();
    if (!waitsForEver)
        detail::postToMainThread([state] { state->finish({}); });
    try {
        co_await state->wait(token);
    } catch (...) {
        // An exception from the wait must lower the count too, or the call would stay pending.
        --m_pending;
        throw;
    }
    --m_pending;
    // Checked after the wait, so a failure set while the call was pending still applies.
    if (failure)
        throw SecretStoreError(*failure);
}

QCoro::Task<std::optional<QByteArray>> FakeSecretItemStore::load(SecretItemKey key, std::stop_token token)
{
    calls.emplace_back("load");
    auto answered = answer(token);
    co_await answered;
    const auto found = m_items.find(indexOf(key));
    if (found == m_items.end())
        co_return std::nullopt;
    std::optional<QByteArray> secret = found->second.secret;
    co_return secret;
}

QCoro::Task<> FakeSecretItemStore::replace(
    SecretItemKey key, SecretItemContent content, std::stop_token token)
{
    calls.emplace_back("replace");
    auto answered = answer(token);
    co_await answered;
    m_items[indexOf(key)] = content;
}

QCoro::Task<> FakeSecretItemStore::remove(SecretItemKey key, std::stop_token token)
{
    calls.emplace_back("remove");
    auto answered = answer(token);
    co_await answered;
    m_items.erase(indexOf(key));
}

std::optional<SecretItemContent> FakeSecretItemStore::item(const SecretItemKey& key) const
{
    const auto found = m_items.find(indexOf(key));
    if (found == m_items.end())
        return std::nullopt;
    return found->second;
}

void FakeSecretItemStore::setItem(const SecretItemKey& key, SecretItemContent content)
{
    m_items[indexOf(key)] = std::move(content);
}

} // namespace vantro
