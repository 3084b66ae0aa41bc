#pragma once

#include "Platform/Secrets/SecretItemContent.h"
#include "Platform/Secrets/SecretItemKey.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>

namespace vantro {

// The desktop's store of secrets: items found by their service and account, each holding one
// secret. Any operation may have to wait for the user (a locked keyring asks to be unlocked),
// so each one takes a stop token that ends it at once with CancellationError; the store itself
// gives up on an unanswered prompt after a deadline, failing with SecretStoreError::locked.
// Failures are SecretStoreError. Operations on one key are not ordered against each other:
// callers that need an order wait for one before starting the next. Main thread only.
class SecretItemStore {
public:
    virtual ~SecretItemStore() = default;

    // The item's secret, or none when there is no such item. A locked item, or a locked
    // keyring that might hold it, that stays locked is a failure, not "none".
    virtual QCoro::Task<std::optional<QByteArray>> load(SecretItemKey key, std::stop_token token) = 0;
    // Writes the item, replacing the secret of an existing one; afterwards exactly one item
    // has this key. Where the desktop has no keyring yet, the user is asked to make one; when
    // none is made, SecretStoreError::noKeyring.
    virtual QCoro::Task<> replace(SecretItemKey key, SecretItemContent content, std::stop_token token) = 0;
    // Removes every item with this key; removing when there is none succeeds. An item left
    // behind (locked, or its deletion declined) fails the removal.
    virtual QCoro::Task<> remove(SecretItemKey key, std::stop_token token) = 0;
};

} // namespace vantro
