#pragma once

#include "Platform/Secrets/SecretTransportCipher.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vantro::test {

// A Secret Service of the test's own, for a bus of the test's own: one collection
// (collectionPath()), which asks for every unlock, makes its items and itself only through
// prompts, and answers each prompt before it answers the call that showed it. It can also
// behave as KeePassXC does: list nothing from a locked collection, keep an item whose
// deletion the user declined, and keep its dialogs up when a prompt is dismissed; have no
// default collection at all; and leave prompts up for the test to answer, as a dialog the
// user has not looked at yet.
class PromptingSecretService final : public QDBusVirtualObject {
public:
    // Functions, not constants: tests name them in constants of their own, made in any order.
    static QString root() { return QStringLiteral("/org/freedesktop/secrets"); }
    static QString collectionPath() { return root() + QStringLiteral("/collection/login"); }
    static QString sessionPath() { return root() + QStringLiteral("/session/1"); }

    struct Behaviour {
        // Prompts are answered; otherwise each is dismissed.
        bool answers = true;
        // Prompts are shown and left up until the test answers them (answerOpenPrompt()) or
        // the client dismisses them, as a dialog nobody looks at.
        bool neverAnswers = false;
        // The "default" alias names the collection; otherwise it is unset, as with no keyring open.
        bool hasDefaultCollection = true;
        // A search lists nothing of a locked collection (KeePassXC), rather than its items as locked.
        bool hidesLockedItems = false;
        // A deletion completes without removing the item (a confirmation the user declined).
        bool keepsDeletedItems = false;
        // It is KeePassXC as clients can tell: the connection that serves it also holds
        // KeePassXC's main window name (whose dialogs stay up when their prompts are dismissed).
        bool keepsItsDialogs = false;
        // The user's answer crosses a client's Dismiss: the prompt completes accepted.
        bool answersWhenDismissed = false;
        // Items are written at once into an open collection, with no prompt (gnome-keyring).
        bool writesItemsAtOnce = false;
        // The desktop's prompter runs (its bus name, org.gnome.keyring.SystemPrompter, is held
        // here): it takes each prompt at once. Otherwise it has not started yet.
        bool prompterRunning = true;
    };

    struct Item {
        QMap<QString, QString> attributes;
        QByteArray secret;
        // Locked on its own, as KeePassXC locks an item to a client it has not granted access.
        bool locked = false;
    };

    // What a client's Dismiss found: how long the prompt had been up, and whether it still was.
    struct Dismissal {
        std::chrono::milliseconds shownFor;
        bool wasOpen;
    };

    PromptingSecretService(QDBusConnection connection, Behaviour behaviour);
    ~PromptingSecretService() override;

    bool isRegistered() const { return m_registered; }
    std::map<QString, Item>& items() { return m_items; }
    Behaviour& behaviour() { return m_behaviour; }
    bool collectionLocked = true;
    // Whether a collection exists behind the "default" alias; a CreateCollection answered
    // through its prompt makes it.
    bool hasDefaultCollection = true;
    // The (label, alias) of each CreateCollection asked for.
    QList<std::pair<QString, QString>> collectionsAskedFor;
    int promptsShown() const { return m_promptsShown; }
    int collectionsMade() const { return m_collectionsMade; }
    // Prompts shown and not yet completed.
    int openPrompts() const { return static_cast<int>(m_open.size()); }
    // The most prompts that were open at one time.
    int mostOpenAtOnce() const { return m_mostOpenAtOnce; }
    const std::vector<Dismissal>& dismissals() const { return m_dismissals; }

    // The desktop's prompter starts: it holds its bus name from now on.
    void startPrompter();

    // Answers the prompt that has been open longest, as the user would: accepted (what it
    // asked for is done) or declined. False when none is open.
    bool answerOpenPrompt(bool accept);

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct OpenPrompt {
        QString path;
        QElapsedTimer shown;
    };

    bool isLocked(const Item& item) const { return collectionLocked || item.locked; }
    QString newPrompt(std::function<QVariant()> onAnswer);
    // Completes the prompt at `path`: answered runs what it was for.
    void complete(const QString& path, bool answered);

    QDBusConnection m_connection;
    Behaviour m_behaviour;
    bool m_registered = false;
    bool m_holdsWindowName = false;
    bool m_holdsPrompterName = false;
    int m_promptsShown = 0;
    int m_collectionsMade = 0;
    int m_mostOpenAtOnce = 0;
    std::map<QString, Item> m_items;
    QMap<QString, std::function<QVariant()>> m_prompts;
    std::vector<OpenPrompt> m_open;
    std::vector<Dismissal> m_dismissals;
    std::unique_ptr<SecretTransportCipher> m_cipher;
};

} // namespace vantro::test
