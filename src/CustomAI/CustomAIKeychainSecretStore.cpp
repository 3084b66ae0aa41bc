/*
 * Keeps provider credentials in a secret item store and checks each value on its way in and out.
 * Load, replace and remove each wrap their work in a lambda that owns what it needs, and hand it
 * to one shared queue. The lambdas carry the stop token that the destructor triggers, and the item
 * store's own errors pass through one translation, so callers meet a single error type.
 */
#include "CustomAI/CustomAIKeychainSecretStore.h"

#include "CustomAI/CustomAITextValidity.h"
#include "Platform/Secrets/SecretItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/SecureZero.h"
#include "Support/Unicode.h"

#include <functional>

namespace vantro {

namespace {

using Code = CustomAISecretStoreError::Code;

// The switch has no default, so a compiler can warn when a new code lacks a case; the last return
// covers values outside the enum.
Code codeOf(SecretStoreError::Code code)
{
    switch (code) {
    case SecretStoreError::Code::unexpectedData:
        return Code::unreadableItem;
    case SecretStoreError::Code::unavailable:
        return Code::unavailable;
    case SecretStoreError::Code::locked:
    // No keyring made to hold the key: the user makes or unlocks one, as for a locked one.
    case SecretStoreError::Code::noKeyring:
        return Code::locked;
    case SecretStoreError::Code::denied:
        return Code::denied;
    case SecretStoreError::Code::failed:
        return Code::failed;
    }
    return Code::failed;
}

// Only SecretStoreError is converted. Anything else, such as CancellationError, reaches the caller
// unchanged.
template <typename T> QCoro::Task<T> translated(QCoro::Task<T> call)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call;
        } else {
            co_return co_await call;
        }
    } catch (const SecretStoreError& error) {
        throw CustomAISecretStoreError(codeOf(error.code()));
    }
}

SecretItemKey keyOf(const CustomAISecretReference& reference)
{
    return SecretItemKey { CustomAIKeychainSecretStore::service, reference.account() };
}

// A Secret Service that keeps secrets as text (KeePassXC) hands back U+FFFD where the stored
// bytes were not UTF-8, so a value holding it cannot be told from a damaged one: it is refused
// both ways.
bool holdsReplacementCharacter(QStringView value)
{
    return value.contains(QChar::ReplacementCharacter);
}

// Oversized data, bytes that are not UTF-8 and text that fails the value test all end as
// unreadableItem. The size is tested before decoding, and the raw bytes are zeroed before either
// throw.
SecretString decodedValue(QByteArray data)
{
    if (data.size() > CustomAITextValidity::maximumValueBytes) {
        secureZero(data);
        throw CustomAISecretStoreError(Code::unreadableItem);
    }
    std::optional<QString> text = Unicode::decodeUtf8(data);
    secureZero(data);
    if (!text || !CustomAIKeychainSecretStore::isValidSecret(*text) || holdsReplacementCharacter(*text))
        throw CustomAISecretStoreError(Code::unreadableItem);
    return SecretString(std::move(*text));
}

} // namespace

CustomAIKeychainSecretStore::CustomAIKeychainSecretStore(std::shared_ptr<SecretItemStore> items)
    : m_items(std::move(items))
{
}

CustomAIKeychainSecretStore::~CustomAIKeychainSecretStore()
{
    // Runs before the members are destroyed, so operations still in flight see the stop while the
    // queue exists.
    m_stop.request_stop();
}

// U+FFFD gets its own test in replace and decodedValue, beside this one.
bool CustomAIKeychainSecretStore::isValidSecret(QStringView value)
{
    return CustomAITextValidity::isValidValue(value);
}

QString CustomAIKeychainSecretStore::itemLabel(const CustomAISecretReference& reference)
{
    return QStringLiteral("Vantro custom provider credential (%1)").arg(reference.account());
}

QByteArray CustomAIKeychainSecretStore::schemaName()
{
    return QByteArrayLiteral("com.halvorane.Vantro.CustomAI");
}

QCoro::Task<std::optional<SecretString>> CustomAIKeychainSecretStore::load(CustomAISecretReference reference)
{
    // The lambda captures the item store's shared pointer rather than this, so a running operation
    // keeps the item store alive and does not depend on this object. As load is not a coroutine
    // itself, the operation is handed to the queue during the call.
    std::function<QCoro::Task<std::optional<SecretString>>()> operation
        = [items = m_items, key = keyOf(reference),
              token = m_stop.get_token()]() -> QCoro::Task<std::optional<SecretString>> {
        auto loading = translated(items->load(key, token));
        // An absent item is not an error: the caller gets nullopt.
        std::optional<QByteArray> data = co_await loading;
        if (!data)
            co_return std::nullopt;
        co_return decodedValue(std::move(*data));
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> CustomAIKeychainSecretStore::replace(SecretString value, CustomAISecretReference reference)
{
    // A refused value never enters the queue. The small coroutine delivers the error through the
    // returned task, as later failures are, instead of throwing from the call; its co_return is
    // what makes it a coroutine.
    if (!isValidSecret(value.reveal()) || holdsReplacementCharacter(value.reveal()))
        return [](Code code) -> QCoro::Task<> {
            throw CustomAISecretStoreError(code);
            co_return;
        }(Code::invalidValue);
    SecretItemContent content { itemLabel(reference), QByteArrayLiteral("text/plain"),
        value.reveal().toUtf8() };
    // Mutable because secureZero writes to the captured content.
    std::function<QCoro::Task<>()> operation
        = [items = m_items, key = keyOf(reference), content = std::move(content),
              token = m_stop.get_token()]() mutable -> QCoro::Task<> {
        auto replacing = translated(items->replace(key, content, token));
        secureZero(content.secret);
        co_await replacing;
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> CustomAIKeychainSecretStore::remove(CustomAISecretReference reference)
{
    std::function<QCoro::Task<>()> operation
        = [items = m_items, key = keyOf(reference), token = m_stop.get_token()]() -> QCoro::Task<> {
        auto removing = translated(items->remove(key, token));
        co_await removing;
    };
    return m_queue.run(std::move(operation));
}

} // namespace vantro
