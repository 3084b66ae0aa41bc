#pragma once

#include "Platform/Secrets/SecretStoreError.h"
#include "Platform/Secrets/SecretTransportCipher.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

class SecretServicePrompt;
class SecretServicePromptGate;
class Worker;

// The calls one secret-store operation makes to the desktop's Secret Service
// (org.freedesktop.secrets) over the session bus, each ending early with CancellationError
// when `token` stops. Failures are SecretStoreError, mapped from the bus's and the service's
// errors; an answer of the wrong shape is SecretStoreError::unexpectedData. Main thread only.
//
// Every call may wait as long as the operation's deadline allows and no longer: a service
// may hold a call while it shows a dialog (KeePassXC holds a search while it asks for its
// database to be unlocked, and a write while it asks whether to grant access), so no call
// has a shorter time-out of its own. A call that may wait on the user and ends without an
// answer leaves what it asked for locked.
//
// Prompts are asked for one at a time per bus connection (SecretServicePromptGate): an
// operation that needs one waits for the answer to an earlier prompt of ours first. A prompt
// open when the deadline comes takes the deadline over: a dismissible one is dismissed
// (SecretServicePrompt), and its outcome decides, so an answer that crossed the dismissal
// still counts; any other is followed to its end in the background.
class SecretServiceConversation {
public:
    using Attributes = QMap<QString, QString>;
    using Paths = QList<QDBusObjectPath>;

    // The largest secret read: far above any credential or key the product keeps. A larger
    // one is refused as SecretStoreError::unexpectedData before it is decrypted.
    static constexpr qsizetype maximumSecretBytes = 64 * 1024;

    struct Found {
        Paths unlocked;
        Paths locked;

        bool isEmpty() const { return unlocked.isEmpty() && locked.isEmpty(); }
    };

    // A session whose secrets travel encrypted; closed on the service when it goes.
    class Session {
    public:
        // `cipher` is the one whose public value opened the session.
        Session(QDBusConnection bus, QDBusObjectPath path, std::unique_ptr<SecretTransportCipher> cipher);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        const QDBusObjectPath& path() const { return m_path; }
        SecretTransportCipher& cipher() { return *m_cipher; }
        // For work that may outlive the session (reading a secret on the worker).
        std::shared_ptr<const SecretTransportCipher> sharedCipher() const { return m_cipher; }

    private:
        QDBusConnection m_bus;
        QDBusObjectPath m_path;
        std::shared_ptr<SecretTransportCipher> m_cipher;
    };

    // `worker` reads and decrypts the secrets the service sends, off the main thread. `token`
    // ends the operation (the caller's stop, the store's, or the deadline when no prompt is
    // open); `storeToken` stops with the store alone, and ends what follows an abandoned prompt.
    SecretServiceConversation(QDBusConnection bus, std::shared_ptr<SecretServicePromptGate> gate,
        QDeadlineTimer deadline, std::shared_ptr<Worker> worker, std::stop_token token,
        std::stop_token storeToken);
    ~SecretServiceConversation();
    SecretServiceConversation(const SecretServiceConversation&) = delete;
    SecretServiceConversation& operator=(const SecretServiceConversation&) = delete;

    // The operation's deadline has come. True when a prompt of it is open and takes the
    // deadline over (it is closed and its outcome decides); false when the operation is to
    // end at once.
    bool takeOverDeadline();

    QCoro::Task<Found> search(Attributes attributes);
    // Unlocks `objects`, asking the user through the service's prompt when it must; the ones
    // now unlocked. A dismissed prompt, or one that cannot be shown, is SecretStoreError::locked.
    QCoro::Task<Paths> unlock(Paths objects);
    // Whether `collection` is locked.
    QCoro::Task<bool> isLocked(QDBusObjectPath collection);
    QCoro::Task<std::unique_ptr<Session>> openSession();
    // The secret of `item`, none when the service gave none for it. Read and decrypted on the
    // worker, so a service that sends a huge answer never holds the main thread.
    QCoro::Task<std::optional<QByteArray>> secretOf(QDBusObjectPath item, Session& session);
    // The collection behind the "default" alias; none when the alias is unset, which is what
    // a Secret Service with no keyring yet (gnome-keyring where nothing made a login keyring)
    // or none open (KeePassXC with its databases closed) answers.
    QCoro::Task<std::optional<QDBusObjectPath>> defaultCollection();
    // Asks the service to make the default collection, labelled `label`; the collection made.
    // The service asks the user first (gnome-keyring for the new keyring's password, KeePassXC
    // to create or open a database). Declined, not shown or unanswered until the deadline, it
    // fails as SecretStoreError::noKeyring. While an earlier prompt of ours is open, its answer
    // is awaited first, and a default collection it made is the one returned.
    QCoro::Task<QDBusObjectPath> createDefaultCollection(QString label);
    // What an operation ended by its deadline failed with: SecretStoreError::noKeyring while
    // the user was being asked to make a keyring, SecretStoreError::locked otherwise.
    SecretStoreErrorCode unansweredFailure() const { return m_unansweredFailure; }
    // Logs how an operation that ended before its answer left the user's prompt, or its wait
    // for an earlier prompt, if either was up: not answered in time when `deadlinePassed`,
    // else abandoned with the operation.
    void logEndedEarly(bool deadlinePassed) const;
    // Writes an item into `collection`, replacing one with the same attributes; its path.
    QCoro::Task<QDBusObjectPath> createItem(QDBusObjectPath collection, QString label, Attributes attributes,
        QByteArray secret, QByteArray contentType, Session& session);
    QCoro::Task<> deleteItem(QDBusObjectPath item);

private:
    // Whether a call may be held while the service waits for the user.
    enum class Wait { answersAtOnce, mayAskTheUser };

    // Calls `method` and returns the reply, whose signature must be `signature`.
    QCoro::Task<QDBusMessage> call(
        QString path, QString interface, QString method, QVariantList arguments, QString signature, Wait wait);
    // Runs the prompt at `path` unless it is "/" (none needed); the result it completed
    // with, or none when no prompt was needed. `purpose` names what the user is asked to
    // allow ("unlock the keyring") in the log lines of its outcome. `makesACollection`: it
    // asks for a keyring to be made, the one kind that may be dismissed at the deadline
    // (SecretServicePrompt).
    QCoro::Task<std::optional<QVariant>> prompt(
        QDBusObjectPath path, const char* purpose, bool makesACollection = false);
    // Waits for the answer to a prompt of ours that is still open, if any.
    QCoro::Task<> awaitEarlierPrompts();
    // Whether the Secret Service keeps its dialogs up when their prompts are dismissed
    // (KeePassXC: the owner of its Secret Service is the owner of its main window's name).
    QCoro::Task<bool> serviceKeepsItsDialogs();
    // Ends with CancellationError once the deadline has passed: after a prompt took the
    // deadline over, no earlier prompt is waited for. (A further prompt the operation needs
    // after a late answer, which gnome-keyring never asks for, counts as unanswered at once.)
    void throwIfDeadlinePassed() const;
    // The object a (made object, prompt) reply names: the first, or, when it is "/", the one
    // the prompt completes with.
    QCoro::Task<QDBusObjectPath> madeObject(QDBusMessage reply, const char* purpose, bool makesACollection = false);

    QDBusConnection m_bus;
    std::shared_ptr<SecretServicePromptGate> m_gate;
    QDeadlineTimer m_deadline;
    std::shared_ptr<Worker> m_worker;
    std::stop_token m_token;
    std::stop_token m_storeToken;
    SecretStoreErrorCode m_unansweredFailure = SecretStoreErrorCode::locked;
    // What the user is being asked while the operation waits on it; null otherwise.
    const char* m_unansweredPrompt = nullptr;
    // What an earlier prompt of ours asks while the operation waits for its answer.
    const char* m_awaitedPrompt = nullptr;
    // The prompt the operation waits on, which takes the deadline over.
    std::shared_ptr<SecretServicePrompt> m_openPrompt;
    std::optional<bool> m_serviceKeepsItsDialogs;
    bool m_deadlineReached = false;
};

} // namespace vantro
