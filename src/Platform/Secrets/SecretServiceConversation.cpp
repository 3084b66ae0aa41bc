#include "Platform/Secrets/SecretServiceConversation.h"

#include "Platform/Secrets/SecretServiceLog.h"
#include "Platform/Secrets/SecretServiceNames.h"
#include "Platform/Secrets/SecretServicePrompt.h"
#include "Platform/Secrets/SecretServicePromptGate.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/Attempt.h"
#include "Support/AwaitSignal.h"
#include "Support/SecureZero.h"
#include "Support/Task.h"
#include "Support/Worker.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <limits>
#include <mutex>

namespace vantro {

namespace {

using Code = SecretStoreError::Code;

const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// What the service answers for "no prompt needed" and "no such collection".
const QString noObject = QStringLiteral("/");
// The name KeePassXC's main window holds on the session bus, on the connection that also
// serves its Secret Service.
const QString keePassXCWindowName = QStringLiteral("org.keepassxc.KeePassXC.MainWindow");
// How long past the operation's deadline a call may still run: the store's own timer ends
// the operation at the deadline, and must be what ends it.
constexpr qint64 deadlineGraceMilliseconds = 1000;
// The padding a sealed secret carries: at most one cipher block.
constexpr qsizetype sealedPaddingBytes = 16;

int timeoutOf(const QDeadlineTimer& deadline)
{
    // libdbus reads the largest int as "no time-out".
    if (deadline.isForever())
        return std::numeric_limits<int>::max();
    const qint64 remaining = deadline.remainingTime() + deadlineGraceMilliseconds;
    return static_cast<int>(std::clamp<qint64>(remaining, 1, std::numeric_limits<int>::max() - 1));
}

void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] { qDBusRegisterMetaType<SecretServiceConversation::Attributes>(); });
}

// `userMayBeAsked`: the call is one the service may hold while it shows a dialog; its going
// unanswered means that what it asked for stayed locked, not that the service is gone.
Code codeOf(const QDBusError& error, bool userMayBeAsked)
{
    switch (error.type()) {
    case QDBusError::AccessDenied:
        return Code::denied;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return userMayBeAsked ? Code::locked : Code::unavailable;
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoNetwork:
        return Code::unavailable;
    default:
        break;
    }
    const QString name = error.name();
    if (name == QLatin1String("org.freedesktop.Secret.Error.IsLocked"))
        return Code::locked;
    if (name == QLatin1String("org.freedesktop.DBus.Error.AuthFailed"))
        return Code::denied;
    if (name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return Code::unavailable;
    return Code::failed;
}

SecretServiceConversation::Paths pathsOf(const QVariant& value)
{
    return qdbus_cast<SecretServiceConversation::Paths>(value);
}

// The secret of `item` in a GetSecrets reply, opened with `cipher`; none when the reply holds
// none for it. Runs on the worker: reading the reply copies every byte the service sent.
std::optional<QByteArray> secretIn(
    const QDBusMessage& reply, const QDBusObjectPath& item, const SecretTransportCipher& cipher)
{
    const auto secrets = reply.arguments().at(0).value<QDBusArgument>();
    std::optional<QByteArray> found;
    bool refused = false;
    // Read to the end whatever is found: the argument frees what it holds only once its
    // containers are closed.
    secrets.beginMap();
    while (!secrets.atEnd()) {
        QDBusObjectPath path;
        QDBusObjectPath sessionPath;
        QByteArray parameters;
        QByteArray value;
        QString contentType;
        secrets.beginMapEntry();
        secrets >> path;
        secrets.beginStructure();
        secrets >> sessionPath >> parameters >> value >> contentType;
        secrets.endStructure();
        secrets.endMapEntry();
        if (path != item || found || refused)
            continue;
        // Refused unopened: no credential or key comes near the bound.
        if (value.size() > SecretServiceConversation::maximumSecretBytes + sealedPaddingBytes) {
            refused = true;
            continue;
        }
        found = cipher.open(parameters, value);
        if (!found || found->size() > SecretServiceConversation::maximumSecretBytes) {
            if (found)
                secureZero(*found);
            found.reset();
            refused = true;
        }
    }
    secrets.endMap();
    if (refused)
        throw SecretStoreError(Code::unexpectedData);
    return found;
}

} // namespace

SecretServiceConversation::Session::Session(
    QDBusConnection bus, QDBusObjectPath path, std::unique_ptr<SecretTransportCipher> cipher)
    : m_bus(std::move(bus))
    , m_path(std::move(path))
    , m_cipher(std::move(cipher))
{
}

SecretServiceConversation::Session::~Session()
{
    if (m_path.path().isEmpty() || m_path.path() == noObject)
        return;
    // Nothing waits for the answer: a session the service fails to close ends with our
    // connection anyway.
    QDBusMessage close = QDBusMessage::createMethodCall(secretServiceName, m_path.path(), sessionInterface,
        QStringLiteral("Close"));
    close.setAutoStartService(false);
    m_bus.send(close);
}

SecretServiceConversation::SecretServiceConversation(QDBusConnection bus,
    std::shared_ptr<SecretServicePromptGate> gate, QDeadlineTimer deadline, std::shared_ptr<Worker> worker,
    std::stop_token token, std::stop_token storeToken)
    : m_bus(std::move(bus))
    , m_gate(std::move(gate))
    , m_deadline(deadline)
    , m_worker(std::move(worker))
    , m_token(std::move(token))
    , m_storeToken(std::move(storeToken))
{
    registerTypes();
}

SecretServiceConversation::~SecretServiceConversation() = default;

bool SecretServiceConversation::takeOverDeadline()
{
    m_deadlineReached = true;
    if (!m_openPrompt)
        return false;
    m_openPrompt->wake();
    return true;
}

void SecretServiceConversation::throwIfDeadlinePassed() const
{
    if (m_deadlineReached)
        throw CancellationError();
}

QCoro::Task<QDBusMessage> SecretServiceConversation::call(
    QString path, QString interface, QString method, QVariantList arguments, QString signature, Wait wait)
{
    throwIfCancelled(m_token);
    if (!m_bus.isConnected())
        throw SecretStoreError(Code::unavailable);
    QDBusMessage message = QDBusMessage::createMethodCall(secretServiceName, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message, timeoutOf(m_deadline)));
    if (!watcher.isFinished())
        co_await awaitSignal(&watcher, &QDBusPendingCallWatcher::finished, m_token);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw SecretStoreError(codeOf(QDBusError(reply), wait == Wait::mayAskTheUser));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != signature)
        throw SecretStoreError(Code::unexpectedData);
    co_return reply;
}

QCoro::Task<std::optional<QVariant>> SecretServiceConversation::prompt(
    QDBusObjectPath path, const char* purpose, bool makesACollection)
{
    if (path.path() == noObject)
        co_return std::nullopt;
    co_await awaitEarlierPrompts();
    const bool dismissible = makesACollection && !co_await serviceKeepsItsDialogs();
    // What the user is asked, and each way it ends, is logged (never what they typed): the
    // log then says why a sign-in or a restore went without the keyring.
    qCInfo(secretServiceLog, "the Secret Service prompts the user to %s", purpose);
    const auto shown = std::make_shared<SecretServicePrompt>(m_bus, path, purpose, dismissible);
    if (!shown->isFollowed())
        throw SecretStoreError(Code::failed);
    // Open, and holding the deadline, from the call on: the service may show it before it answers.
    m_gate->open(shown);
    m_openPrompt = shown;
    // Left set when the wait is cut short: the operation's end reads it after this has unwound.
    m_unansweredPrompt = purpose;
    // No parent window: the prompt is the desktop's own.
    QCoro::Task<QDBusMessage> asking = call(
        path.path(), secretPromptInterface, QStringLiteral("Prompt"), { QString() }, QString(),
        Wait::mayAskTheUser);
    const Attempt<QDBusMessage> asked = co_await attempt(std::move(asking));
    if (asked.failed() && !asked.cancelled()) {
        // The prompt could not be shown: what it was to unlock stays locked.
        m_openPrompt.reset();
        m_unansweredPrompt = nullptr;
        qCInfo(secretServiceLog, "the prompt to %s could not be shown", purpose);
        throw SecretStoreError(Code::locked);
    }
    if (!asked.cancelled()) {
        shown->markAsked();
        // Whether a prompter has it decides when it may be dismissed; no answer means none.
        QCoro::Task<Attempt<void>> looking = attempt(shown->lookForPrompter(m_token));
        co_await std::move(looking);
        while (!shown->outcome() && !m_deadlineReached && !m_token.stop_requested()) {
            QCoro::Task<Attempt<void>> waiting
                = attempt(awaitSignal(shown.get(), &SecretServicePrompt::changed, m_token));
            co_await std::move(waiting);
        }
    }
    m_openPrompt.reset();
    if (m_token.stop_requested() && !shown->outcome()) {
        // The operation is cancelled (or its store goes): the prompt is not left holding the
        // screen, and its answer is still logged.
        SecretServicePrompt::letGo(shown, m_storeToken);
        throw CancellationError();
    }
    if (!shown->outcome()) {
        m_unansweredPrompt = nullptr;
        qCInfo(secretServiceLog, "the prompt to %s was not answered in time", purpose);
        QCoro::Task<std::optional<SecretServicePrompt::Outcome>> closing = shown->close(m_token);
        const Attempt<std::optional<SecretServicePrompt::Outcome>> closed = co_await attempt(std::move(closing));
        if (closed.failed() || !closed.value()) {
            // Not to be dismissed, not taken by a prompter yet, or its dismissal went
            // unanswered: followed to its end.
            if (!closed.failed() && !shown->isDismissible())
                qCInfo(secretServiceLog, "the prompt to %s stays up until the user answers it", purpose);
            else if (!closed.failed())
                qCInfo(secretServiceLog, "the prompt to %s is dismissed once it is shown", purpose);
            SecretServicePrompt::letGo(shown, m_storeToken);
            if (closed.failed())
                closed.rethrow();
            throw SecretStoreError(m_unansweredFailure);
        }
        if (closed.value()->dismissed) {
            qCInfo(secretServiceLog, "the prompt to %s was dismissed: its wait had ended", purpose);
            throw SecretStoreError(m_unansweredFailure);
        }
        // The user's answer crossed the dismissal: it counts.
    }
    m_unansweredPrompt = nullptr;
    if (shown->outcome()->dismissed) {
        qCInfo(secretServiceLog, "the user declined the prompt to %s", purpose);
        throw SecretStoreError(Code::locked);
    }
    qCInfo(secretServiceLog, "the user accepted the prompt to %s", purpose);
    co_return shown->outcome()->result.variant();
}

QCoro::Task<> SecretServiceConversation::awaitEarlierPrompts()
{
    const char* earlier = m_gate->openPurpose();
    if (!earlier)
        co_return;
    // Past a deadline that a prompt took over, nothing else is waited for.
    throwIfDeadlinePassed();
    qCInfo(secretServiceLog, "the prompt to %s is still open: its answer comes first", earlier);
    m_awaitedPrompt = earlier;
    co_await m_gate->untilNoneOpen(m_token);
    m_awaitedPrompt = nullptr;
    throwIfDeadlinePassed();
}

QCoro::Task<bool> SecretServiceConversation::serviceKeepsItsDialogs()
{
    if (m_serviceKeepsItsDialogs)
        co_return *m_serviceKeepsItsDialogs;
    const auto ownerOf = [this](const QString& name) -> QCoro::Task<QString> {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("GetNameOwner"));
        ask << name;
        QDBusPendingCallWatcher watcher(m_bus.asyncCall(ask, timeoutOf(m_deadline)));
        if (!watcher.isFinished())
            co_await awaitSignal(&watcher, &QDBusPendingCallWatcher::finished, m_token);
        const QDBusMessage reply = watcher.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("s"))
            co_return QString();
        co_return reply.arguments().at(0).toString();
    };
    const QString service = co_await ownerOf(secretServiceName);
    const QString keePassXC = co_await ownerOf(keePassXCWindowName);
    m_serviceKeepsItsDialogs = !service.isEmpty() && service == keePassXC;
    co_return *m_serviceKeepsItsDialogs;
}

QCoro::Task<QDBusObjectPath> SecretServiceConversation::madeObject(
    QDBusMessage reply, const char* purpose, bool makesACollection)
{
    const auto made = reply.arguments().at(0).value<QDBusObjectPath>();
    if (made.path() != noObject)
        co_return made;
    // Made only once the user has answered the prompt, which then names it.
    const std::optional<QVariant> prompted
        = co_await prompt(reply.arguments().at(1).value<QDBusObjectPath>(), purpose, makesACollection);
    const auto named = prompted ? qdbus_cast<QDBusObjectPath>(*prompted) : QDBusObjectPath();
    if (named.path().isEmpty() || named.path() == noObject)
        throw SecretStoreError(Code::failed);
    co_return named;
}

QCoro::Task<SecretServiceConversation::Found> SecretServiceConversation::search(Attributes attributes)
{
    // KeePassXC may hold the search while it asks for a database to be unlocked.
    const QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("SearchItems"),
        { QVariant::fromValue(attributes) }, QStringLiteral("aoao"), Wait::mayAskTheUser);
    co_return Found { pathsOf(reply.arguments().at(0)), pathsOf(reply.arguments().at(1)) };
}

QCoro::Task<SecretServiceConversation::Paths> SecretServiceConversation::unlock(Paths objects)
{
    const QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("Unlock"),
        { QVariant::fromValue(objects) }, QStringLiteral("aoo"), Wait::mayAskTheUser);
    const std::optional<QVariant> prompted
        = co_await prompt(reply.arguments().at(1).value<QDBusObjectPath>(), "unlock the keyring");
    if (!prompted)
        co_return pathsOf(reply.arguments().at(0));
    co_return pathsOf(*prompted);
}

QCoro::Task<bool> SecretServiceConversation::isLocked(QDBusObjectPath collection)
{
    const QDBusMessage reply = co_await call(collection.path(), propertiesInterface, QStringLiteral("Get"),
        { collectionInterface, QStringLiteral("Locked") }, QStringLiteral("v"), Wait::answersAtOnce);
    const QVariant locked = reply.arguments().at(0).value<QDBusVariant>().variant();
    if (locked.userType() != QMetaType::Bool)
        throw SecretStoreError(Code::unexpectedData);
    co_return locked.toBool();
}

QCoro::Task<std::unique_ptr<SecretServiceConversation::Session>> SecretServiceConversation::openSession()
{
    auto cipher = std::make_unique<SecretTransportCipher>();
    const QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("OpenSession"),
        { QString::fromLatin1(SecretTransportCipher::algorithm()),
            QVariant::fromValue(QDBusVariant(cipher->publicKey())) },
        QStringLiteral("vo"), Wait::answersAtOnce);
    auto session
        = std::make_unique<Session>(m_bus, reply.arguments().at(1).value<QDBusObjectPath>(), std::move(cipher));
    const QVariant output = reply.arguments().at(0).value<QDBusVariant>().variant();
    if (output.userType() != QMetaType::QByteArray || !session->cipher().agree(output.toByteArray()))
        throw SecretStoreError(Code::unexpectedData);
    co_return session;
}

QCoro::Task<std::optional<QByteArray>> SecretServiceConversation::secretOf(QDBusObjectPath item, Session& session)
{
    QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("GetSecrets"),
        { QVariant::fromValue(Paths { item }), QVariant::fromValue(session.path()) },
        QStringLiteral("a{o(oayays)}"), Wait::answersAtOnce);
    // The job owns the reply from here, so the worker frees it too, and shares the cipher, so
    // it may go on after this operation has ended.
    std::function<std::optional<QByteArray>()> reading = [reply = std::move(reply), item,
                                                             cipher = session.sharedCipher()] {
        return secretIn(reply, item, *cipher);
    };
    co_return co_await m_worker->run(std::move(reading), m_token);
}

QCoro::Task<std::optional<QDBusObjectPath>> SecretServiceConversation::defaultCollection()
{
    const QDBusMessage alias = co_await call(servicePath, serviceInterface, QStringLiteral("ReadAlias"),
        { QStringLiteral("default") }, QStringLiteral("o"), Wait::answersAtOnce);
    const auto existing = alias.arguments().at(0).value<QDBusObjectPath>();
    if (existing.path().isEmpty() || existing.path() == noObject) {
        qCInfo(secretServiceLog, "the Secret Service has no default collection: no keyring is open");
        co_return std::nullopt;
    }
    co_return existing;
}

QCoro::Task<QDBusObjectPath> SecretServiceConversation::createDefaultCollection(QString label)
{
    // Left so when the wait is cut short: the operation's deadline reads it after this has
    // unwound.
    m_unansweredFailure = Code::noKeyring;
    // An earlier prompt of ours may be asking for this very keyring (a sign-in retried while
    // it is up): its answer comes first, and may have made it.
    if (m_gate->openPurpose()) {
        co_await awaitEarlierPrompts();
        if (const std::optional<QDBusObjectPath> made = co_await defaultCollection()) {
            m_unansweredFailure = Code::locked;
            co_return *made;
        }
    }
    qCInfo(secretServiceLog, "asking the Secret Service to make a default collection");
    // Older KeePassXC holds the call itself while its own dialog is up.
    m_unansweredPrompt = "make a keyring";
    const QVariantMap properties { { QStringLiteral("org.freedesktop.Secret.Collection.Label"), label } };
    try {
        const QDBusMessage reply
            = co_await call(servicePath, serviceInterface, QStringLiteral("CreateCollection"),
                { properties, QStringLiteral("default") }, QStringLiteral("oo"), Wait::mayAskTheUser);
        m_unansweredPrompt = nullptr;
        const QDBusObjectPath made = co_await madeObject(reply, "make a keyring", true);
        m_unansweredFailure = Code::locked;
        qCInfo(secretServiceLog, "the Secret Service made a default collection");
        co_return made;
    } catch (const SecretStoreError& error) {
        if (m_unansweredPrompt) {
            // Refused before any prompt of the service's own (KeePassXC's dialog cancelled).
            m_unansweredPrompt = nullptr;
            qCInfo(secretServiceLog, "the Secret Service made no default collection: %s",
                SecretStoreError::describe(error.code()));
        }
        // Whatever kept the user from answering leaves no keyring, which is not a lock: the
        // next write asks again.
        if (error.code() == Code::locked)
            throw SecretStoreError(Code::noKeyring);
        throw;
    }
}

QCoro::Task<QDBusObjectPath> SecretServiceConversation::createItem(QDBusObjectPath collection, QString label,
    Attributes attributes, QByteArray secret, QByteArray contentType, Session& session)
{
    SecretTransportCipher::Sealed sealed = session.cipher().seal(secret);
    secureZero(secret);
    if (sealed.value.isEmpty())
        throw SecretStoreError(Code::failed);
    QDBusArgument wire;
    wire.beginStructure();
    wire << session.path() << sealed.parameters << sealed.value << QString::fromUtf8(contentType);
    wire.endStructure();
    const QVariantMap properties {
        { QStringLiteral("org.freedesktop.Secret.Item.Label"), label },
        { QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes) },
    };
    // KeePassXC may hold the write while it asks whether to grant access to the item replaced.
    const QDBusMessage reply = co_await call(collection.path(), collectionInterface, QStringLiteral("CreateItem"),
        { properties, QVariant::fromValue(wire), true }, QStringLiteral("oo"), Wait::mayAskTheUser);
    co_return co_await madeObject(reply, "store an item");
}

QCoro::Task<> SecretServiceConversation::deleteItem(QDBusObjectPath item)
{
    const QDBusMessage reply = co_await call(
        item.path(), itemInterface, QStringLiteral("Delete"), {}, QStringLiteral("o"), Wait::mayAskTheUser);
    co_await prompt(reply.arguments().at(0).value<QDBusObjectPath>(), "delete an item");
}

void SecretServiceConversation::logEndedEarly(bool deadlinePassed) const
{
    if (m_awaitedPrompt && deadlinePassed)
        qCInfo(secretServiceLog, "the earlier prompt to %s was not answered in time: nothing more was asked",
            m_awaitedPrompt);
    else if (m_awaitedPrompt)
        qCInfo(secretServiceLog, "the wait for the earlier prompt to %s ended: the operation was cancelled",
            m_awaitedPrompt);
    else if (m_unansweredPrompt && deadlinePassed)
        qCInfo(secretServiceLog, "the prompt to %s was not answered in time", m_unansweredPrompt);
    else if (m_unansweredPrompt)
        qCInfo(secretServiceLog, "the prompt to %s was left unanswered: the operation was cancelled",
            m_unansweredPrompt);
    else if (deadlinePassed)
        qCInfo(secretServiceLog, "the Secret Service did not answer in time");
}

} // namespace vantro
