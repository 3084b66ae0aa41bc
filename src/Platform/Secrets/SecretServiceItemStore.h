#pragma once

#include "Platform/Secrets/SecretItemStore.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <stop_token>

class QDBusConnection;

namespace vantro {

class SecretServicePromptGate;
class Worker;

// The secret store of the desktop's Secret Service (gnome-keyring, KeePassXC, KWallet's
// bridge, …), spoken to directly over the session bus. Items are matched on "service" and
// "account" alone; they are written under `schemaName` (the "xdg:schema" attribute, as
// libsecret's clients write it, so items stay readable by either), and a replace() removes
// every other item with the same key, so exactly one remains. Secrets cross the bus only
// encrypted (SecretTransportCipher): a service that does not offer that exchange fails every
// read and write, never falling back to clear text. A secret above
// SecretServiceConversation::maximumSecretBytes is refused as unexpectedData; reading one,
// however large, happens off the main thread.
//
// Services differ in what "locked" looks like, and every form ends the same way: the user is
// asked to unlock, and what stays locked fails as SecretStoreError::locked, never as "nothing
// stored" or a removal that did not happen. gnome-keyring lists the items of a locked
// collection as locked; KeePassXC lists none while its database is locked (so an empty search
// is checked against the default collection), holds a search while it asks for the database,
// and reports items locked to a client it has not yet granted access (so removal unlocks them
// first).
//
// A service with no default collection (gnome-keyring where nothing made a login keyring,
// KeePassXC with no database open) holds nothing a read could find: a load finds nothing and a
// removal has nothing to remove, and neither asks the user. A replace asks the service to make
// the default collection, which asks the user; declined, it fails as
// SecretStoreError::noKeyring, and the next replace asks again.
//
// Nothing here waits on the user without bound: each operation ends with
// SecretStoreError::locked (noKeyring while the user is asked to make a keyring) once
// `deadline` has passed (no call of it has a shorter time-out; a prompt to make a keyring
// asked for just before it is given a few seconds more to be shown and dismissed),
// at once with CancellationError when its stop token stops, and every operation in flight
// ends with CancellationError when the store is destroyed. The destructor never waits for the
// Secret Service.
//
// No new prompt is asked for while one of ours is still up (SecretServicePromptGate, shared by
// the stores on one bus connection): an operation that needs a prompt waits for the earlier
// one's answer first. A prompt to make a keyring that is open at the deadline is dismissed
// once it is fully shown, so that gnome-keyring's prompter does not keep holding the pointer
// and the keyboard, and an answer that crossed the dismissal still counts. Any other prompt
// (gnome-keyring aborts when an unlock prompt is dismissed; KeePassXC keeps its dialogs up
// regardless) is left to the user and followed to its end; what it unlocks or makes then is
// there for the next operation, and its outcome is logged (SecretServicePrompt).
//
// Where no session bus or no Secret Service can be reached, every operation ends with
// SecretStoreError::unavailable. Main thread only.
class SecretServiceItemStore final : public SecretItemStore {
public:
    static constexpr std::chrono::milliseconds defaultDeadline { std::chrono::seconds(60) };

    // On the session bus.
    explicit SecretServiceItemStore(QByteArray schemaName, std::chrono::milliseconds deadline = defaultDeadline);
    SecretServiceItemStore(QByteArray schemaName, std::chrono::milliseconds deadline, const QDBusConnection& bus);
    ~SecretServiceItemStore() override;

    SecretServiceItemStore(const SecretServiceItemStore&) = delete;
    SecretServiceItemStore& operator=(const SecretServiceItemStore&) = delete;

    QCoro::Task<std::optional<QByteArray>> load(SecretItemKey key, std::stop_token token) override;
    QCoro::Task<> replace(SecretItemKey key, SecretItemContent content, std::stop_token token) override;
    QCoro::Task<> remove(SecretItemKey key, std::stop_token token) override;

private:
    const QByteArray m_schemaName;
    const std::chrono::milliseconds m_deadline;
    const std::unique_ptr<const QDBusConnection> m_bus;
    // The prompts open on that connection, whichever store asked for them.
    const std::shared_ptr<SecretServicePromptGate> m_gate;
    // Reads and decrypts the secrets the service sends; its thread starts with the first read.
    const std::shared_ptr<Worker> m_worker;
    // Stopped by the destructor: ends every operation in flight.
    std::stop_source m_stop;
};

} // namespace vantro
