#pragma once

#include "Platform/Secrets/SecretItemStore.h"

#include <QByteArray>

#include <chrono>
#include <stop_token>

namespace vantro {

// The secret store of the desktop's Secret Service (gnome-keyring, KWallet's bridge, …),
// reached through libsecret's asynchronous calls. Items are matched on "service" and
// "account" alone; they are written under `schemaName` (the "xdg:schema" attribute), and a
// replace() removes any other item with the same key that was written under another schema,
// so exactly one remains.
//
// A locked collection makes the Secret Service ask the user to unlock it. Nothing here waits
// for that without bound: each operation ends with SecretStoreError::locked once `deadline`
// has passed, at once with CancellationError when its stop token stops, and every operation
// in flight ends with CancellationError when the store is destroyed. The destructor never
// waits for the Secret Service. The prompt itself is left for the user to answer or close
// (dismissing it from here can abort gnome-keyring); what it unlocks later is not read.
//
// The libsecret calls start and complete on GLibContextThread, never on the GUI thread, so
// they work whether or not Qt's event loop iterates GLib's default context.
//
// libsecret is loaded by the first operation (LibsecretFunctions); where it cannot be loaded
// every operation ends with SecretStoreError::unavailable, as when no store can be reached.
class LibsecretSecretItemStore final : public SecretItemStore {
public:
    static constexpr std::chrono::milliseconds defaultDeadline { std::chrono::seconds(60) };

    explicit LibsecretSecretItemStore(
        QByteArray schemaName, std::chrono::milliseconds deadline = defaultDeadline);
    ~LibsecretSecretItemStore() override;

    LibsecretSecretItemStore(const LibsecretSecretItemStore&) = delete;
    LibsecretSecretItemStore& operator=(const LibsecretSecretItemStore&) = delete;

    QCoro::Task<std::optional<QByteArray>> load(SecretItemKey key, std::stop_token token) override;
    QCoro::Task<> replace(SecretItemKey key, SecretItemContent content, std::stop_token token) override;
    QCoro::Task<> remove(SecretItemKey key, std::stop_token token) override;

private:
    const QByteArray m_schemaName;
    const std::chrono::milliseconds m_deadline;
    // Stopped by the destructor: ends every operation in flight.
    std::stop_source m_stop;
};

} // namespace vantro
