/*
 * Answers Secret Service calls on a test's bus from an in-memory map of items, with one virtual
 * object serving the root path and everything under it. A request that needs the user's consent
 * changes nothing at first: it stores an action under a new prompt path and returns that path. The
 * client's later Prompt call either completes it at once or leaves it open, as the behaviour flags
 * say, and an accepted completion runs the stored action before the Completed signal goes out.
 * Secrets cross the bus sealed by the cipher agreed in OpenSession, so that call has to come
 * before secrets are read or written.
 */
#include "PromptingSecretService.h"

#include "WireSecret.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>

namespace vantro::test {

namespace {

using Attributes = QMap<QString, QString>;

QDBusObjectPath objectPath(const QString& path)
{
    return QDBusObjectPath(path);
}

const QString keePassXCWindowName = QStringLiteral("org.keepassxc.KeePassXC.MainWindow");
const QString prompterName = QStringLiteral("org.gnome.keyring.SystemPrompter");

} // namespace

// The flag for the default collection is copied out of the behaviour here and lives on its own
// afterwards, because a CreateCollection can set it; changing it later through behaviour() has no
// effect.
PromptingSecretService::PromptingSecretService(QDBusConnection connection, Behaviour behaviour)
    : hasDefaultCollection(behaviour.hasDefaultCollection)
    , m_connection(std::move(connection))
    , m_behaviour(behaviour)
{
    // QtDBus has to know these types before it can marshal them, and the GetSecrets reply needs
    // the signature of WireSecret to declare its map.
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<WireSecret>();
    // The object is registered before the name, so a client that sees the name appear already
    // finds something behind it.
    m_registered = m_connection.registerVirtualObject(root(), this, QDBusConnection::SubPath)
        && m_connection.registerService(QStringLiteral("org.freedesktop.secrets"));
    if (m_behaviour.keepsItsDialogs) {
        m_holdsWindowName = m_connection.registerService(keePassXCWindowName);
        m_registered = m_registered && m_holdsWindowName;
    }
    if (m_behaviour.prompterRunning)
        startPrompter();
}

void PromptingSecretService::startPrompter()
{
    // A prompter name already held is not requested again, so a repeated start leaves the
    // registration result as it was.
    if (!m_holdsPrompterName)
        m_holdsPrompterName = m_connection.registerService(prompterName);
    m_registered = m_registered && m_holdsPrompterName;
}

// The connection is a shared handle that can outlive this object, so the names and the object tree
// are taken off it here; otherwise it would go on offering a service that no longer exists.
PromptingSecretService::~PromptingSecretService()
{
    if (m_holdsWindowName)
        m_connection.unregisterService(keePassXCWindowName);
    if (m_holdsPrompterName)
        m_connection.unregisterService(prompterName);
    m_connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    m_connection.unregisterObject(root(), QDBusConnection::UnregisterTree);
}

// Prompts stay in the map after they complete, so its size gives an unused number each time: the
// first is /org/freedesktop/secrets/prompt/1, the next ends in /2, even if the first was already
// answered.
QString PromptingSecretService::newPrompt(std::function<QVariant()> onAnswer)
{
    const QString path = root() + QStringLiteral("/prompt/") + QString::number(m_prompts.size() + 1);
    m_prompts[path] = std::move(onAnswer);
    return path;
}

void PromptingSecretService::complete(const QString& path, bool answered)
{
    std::erase_if(m_open, [&](const OpenPrompt& open) { return open.path == path; });
    // The action runs before the signal is sent, so a client that reacts to Completed finds the
    // change already made. A declined prompt, or a path that was never handed out, yields an empty
    // string instead.
    const QVariant result = answered && m_prompts.contains(path) ? m_prompts[path]() : QVariant::fromValue(QString());
    QDBusMessage completed = QDBusMessage::createSignal(
        path, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
    // The first argument of Completed means "dismissed", hence the negation; the result travels as
    // a D-Bus variant.
    completed << !answered << QVariant::fromValue(QDBusVariant(result));
    m_connection.send(completed);
}

bool PromptingSecretService::answerOpenPrompt(bool accept)
{
    if (m_open.empty())
        return false;
    complete(m_open.front().path, accept);
    return true;
}

// Dispatches on the member name without looking at the interface; only Get also depends on the
// path. Arguments are read by position, so a call must carry those its branch uses. Returning true
// tells QtDBus that the message was dealt with here, which is why each branch must see to its own
// reply.
bool PromptingSecretService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QVariantList in = message.arguments();
    QDBusMessage reply;
    if (member == QLatin1String("SearchItems")) {
        const auto wanted = qdbus_cast<Attributes>(in.at(0));
        QList<QDBusObjectPath> unlocked;
        QList<QDBusObjectPath> locked;
        for (const auto& [path, item] : m_items) {
            // Starting from false leaves the item out of both lists. Otherwise every wanted
            // attribute must match, extra ones on the item are ignored, and an empty search
            // matches everything. An attribute the item lacks compares as an empty string.
            bool matches = !(collectionLocked && m_behaviour.hidesLockedItems);
            for (auto it = wanted.begin(); it != wanted.end(); ++it)
                matches = matches && item.attributes.value(it.key()) == it.value();
            if (matches)
                (isLocked(item) ? locked : unlocked).append(objectPath(path));
        }
        reply = message.createReply({ QVariant::fromValue(unlocked), QVariant::fromValue(locked) });
    } else if (member == QLatin1String("Unlock")) {
        const auto objects = qdbus_cast<QList<QDBusObjectPath>>(in.at(0));
        bool anyLocked = false;
        for (const QDBusObjectPath& object : objects) {
            // Locking the collection locks each item in it, so asking for a single item also leads
            // to a prompt then. Paths that are not known count as unlocked.
            anyLocked = anyLocked || (object.path() == collectionPath() && collectionLocked)
                || (m_items.contains(object.path()) && isLocked(m_items[object.path()]));
        }
        if (!anyLocked) {
            // The path "/" stands for "no prompt needed" in this protocol.
            reply = message.createReply({ QVariant::fromValue(objects), QVariant::fromValue(objectPath("/")) });
        } else {
            const QString prompt = newPrompt([this, objects] {
                // Accepting opens the whole collection even if only an item was named, but an item
                // locked on its own is released only if it was in the request. For a locked
                // collection and item 1 asked for, item 2 with its own lock stays locked.
                collectionLocked = false;
                for (const QDBusObjectPath& object : objects) {
                    if (m_items.contains(object.path()))
                        m_items[object.path()].locked = false;
                }
                return QVariant::fromValue(objects);
            });
            // One locked object is enough to hold back the entire list: the reply names none as
            // unlocked, and the full list comes with Completed.
            reply = message.createReply(
                { QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(objectPath(prompt)) });
        }
    } else if (member == QLatin1String("ReadAlias")) {
        reply = message.createReply({ QVariant::fromValue(objectPath(hasDefaultCollection ? collectionPath() : "/")) });
    } else if (member == QLatin1String("CreateCollection")) {
        const QVariantMap properties = qdbus_cast<QVariantMap>(in.at(0));
        // Recorded when asked, whatever the user answers; collectionsMade() counts only the
        // accepted ones.
        collectionsAskedFor.append(
            { properties.value(QStringLiteral("org.freedesktop.Secret.Collection.Label")).toString(),
                in.at(1).toString() });
        // Made, open, once the user has answered its prompt (gnome-keyring asks for the new
        // keyring's password).
        const QString prompt = newPrompt([this] {
            ++m_collectionsMade;
            hasDefaultCollection = true;
            collectionLocked = false;
            return QVariant::fromValue(objectPath(collectionPath()));
        });
        reply = message.createReply({ QVariant::fromValue(objectPath("/")), QVariant::fromValue(objectPath(prompt)) });
    } else if (member == QLatin1String("Get") && message.path() == collectionPath()) {
        // Any property read on the collection gets its locked state, as the property name is not
        // examined.
        reply = message.createReply({ QVariant::fromValue(QDBusVariant(collectionLocked)) });
    } else if (member == QLatin1String("OpenSession")) {
        // Each session replaces the previous cipher, so secrets are sealed and opened with the
        // latest agreement only.
        m_cipher = std::make_unique<SecretTransportCipher>();
        m_cipher->agree(in.at(1).value<QDBusVariant>().variant().toByteArray());
        reply = message.createReply({ QVariant::fromValue(QDBusVariant(m_cipher->publicKey())),
            QVariant::fromValue(objectPath(sessionPath())) });
    } else if (member == QLatin1String("GetSecrets")) {
        const auto wanted = qdbus_cast<QList<QDBusObjectPath>>(in.at(0));
        QDBusArgument secrets;
        // The map is opened with explicit types so that it has a valid signature even when no
        // entry follows.
        secrets.beginMap(QMetaType::fromType<QDBusObjectPath>(), QMetaType::fromType<WireSecret>());
        for (const QDBusObjectPath& path : wanted) {
            // Locked and unknown items are skipped without an error: asking for one open and one
            // locked item returns a single entry.
            if (!m_items.contains(path.path()) || isLocked(m_items[path.path()]))
                continue;
            const SecretTransportCipher::Sealed sealed = m_cipher->seal(m_items[path.path()].secret);
            secrets.beginMapEntry();
            secrets << path
                    << WireSecret { objectPath(sessionPath()), sealed.parameters, sealed.value,
                           QStringLiteral("text/plain") };
            secrets.endMapEntry();
        }
        secrets.endMap();
        reply = message.createReply({ QVariant::fromValue(secrets) });
    } else if (member == QLatin1String("CreateItem")) {
        const QVariantMap properties = qdbus_cast<QVariantMap>(in.at(0));
        const auto wire = qdbus_cast<WireSecret>(in.at(1));
        Item item;
        item.attributes
            = qdbus_cast<Attributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
        // A secret that cannot be decrypted is stored as this text, so a test comparing the stored
        // secret sees a mismatch.
        item.secret = m_cipher->open(wire.parameters, wire.value).value_or("(could not be opened)");
        const QString path = collectionPath() + QStringLiteral("/") + QString::number(m_items.size() + 1);
        // With the collection locked, even a service that writes at once falls through to a
        // prompt. Accepting that prompt stores the item but does not unlock the collection.
        if (m_behaviour.writesItemsAtOnce && !collectionLocked) {
            m_items[path] = item;
            connection.send(message.createReply({ QVariant::fromValue(objectPath(path)),
                QVariant::fromValue(objectPath("/")) }));
            return true;
        }
        const QString prompt = newPrompt([this, path, item] {
            m_items[path] = item;
            return QVariant::fromValue(objectPath(path));
        });
        reply = message.createReply({ QVariant::fromValue(objectPath("/")), QVariant::fromValue(objectPath(prompt)) });
    } else if (member == QLatin1String("Prompt")) {
        ++m_promptsShown;
        // The call returns while the prompt remains open, and no Completed is sent until the
        // prompt is answered or dismissed.
        if (m_behaviour.neverAnswers) {
            m_open.push_back({ message.path(), {} });
            m_open.back().shown.start();
            m_mostOpenAtOnce = std::max(m_mostOpenAtOnce, openPrompts());
            connection.send(message.createReply());
            return true;
        }
        // The answer goes out before the reply to the call that showed the prompt.
        complete(message.path(), m_behaviour.answers && m_prompts.contains(message.path()));
        reply = message.createReply();
    } else if (member == QLatin1String("Dismiss")) {
        const auto open = std::find_if(
            m_open.begin(), m_open.end(), [&](const OpenPrompt& prompt) { return prompt.path == message.path(); });
        // Recorded before complete() removes the entry, while its timer can still be read. A
        // prompt no longer open is noted as 0 ms and not open, and gets no second Completed.
        m_dismissals.push_back({ std::chrono::milliseconds(open == m_open.end() ? 0 : open->shown.elapsed()),
            open != m_open.end() });
        // KeePassXC completes the prompt too, but its dialog stays up, live: a client cannot
        // tell from here that it still is.
        if (open != m_open.end())
            complete(message.path(), m_behaviour.answersWhenDismissed);
        reply = message.createReply();
    } else if (member == QLatin1String("Delete")) {
        // An item that does not exist gets the same error as a locked one.
        if (!m_items.contains(message.path()) || isLocked(m_items[message.path()])) {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"), {});
        } else {
            const QString path = message.path();
            const QString prompt = newPrompt([this, path] {
                // Completed reports acceptance in both cases, so a client can learn that the item
                // was kept only by looking for it again.
                if (!m_behaviour.keepsDeletedItems)
                    m_items.erase(path);
                return QVariant::fromValue(QString());
            });
            reply = message.createReply({ QVariant::fromValue(objectPath(prompt)) });
        }
    } else {
        // Any other call succeeds with an empty reply.
        reply = message.createReply();
    }
    connection.send(reply);
    return true;
}

} // namespace vantro::test
