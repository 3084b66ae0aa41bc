#include "Platform/Secrets/SecretServiceConversation.h"

#include "Platform/Secrets/SecretServicePromptCompletion.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/AwaitSignal.h"
#include "Support/SecureZero.h"
#include "Support/Task.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QScopeGuard>

#include <mutex>

namespace vantro {

namespace {

using Code = SecretStoreError::Code;

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
// What the service answers for "no prompt needed" and "no such collection".
const QString noObject = QStringLiteral("/");
// A call the service leaves unanswered fails as the bus's own default would: the waits that
// matter (prompts) are bounded by the store's deadline, not by this.
constexpr int callTimeoutMilliseconds = 25000;

void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] { qDBusRegisterMetaType<SecretServiceConversation::Attributes>(); });
}

Code codeOf(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::AccessDenied:
        return Code::denied;
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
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
    QDBusMessage close = QDBusMessage::createMethodCall(serviceName, m_path.path(), sessionInterface,
        QStringLiteral("Close"));
    close.setAutoStartService(false);
    m_bus.send(close);
}

SecretServiceConversation::SecretServiceConversation(QDBusConnection bus, std::stop_token token)
    : m_bus(std::move(bus))
    , m_token(std::move(token))
{
    registerTypes();
}

QCoro::Task<QDBusMessage> SecretServiceConversation::call(
    QString path, QString interface, QString method, QVariantList arguments, QString signature)
{
    throwIfCancelled(m_token);
    if (!m_bus.isConnected())
        throw SecretStoreError(Code::unavailable);
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message, callTimeoutMilliseconds));
    if (!watcher.isFinished())
        co_await awaitSignal(&watcher, &QDBusPendingCallWatcher::finished, m_token);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw SecretStoreError(codeOf(QDBusError(reply)));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != signature)
        throw SecretStoreError(Code::unexpectedData);
    co_return reply;
}

QCoro::Task<std::optional<QVariant>> SecretServiceConversation::prompt(QDBusObjectPath path)
{
    if (path.path() == noObject)
        co_return std::nullopt;
    SecretServicePromptCompletion completion;
    // The signal is followed before the prompt is asked for, so its answer cannot slip by.
    if (!m_bus.connect(serviceName, path.path(), promptInterface, QStringLiteral("Completed"), &completion,
            SLOT(complete(bool, QDBusVariant))))
        throw SecretStoreError(Code::failed);
    const auto unfollow = qScopeGuard([&] {
        m_bus.disconnect(serviceName, path.path(), promptInterface, QStringLiteral("Completed"), &completion,
            SLOT(complete(bool, QDBusVariant)));
    });
    try {
        // No parent window: the prompt is the desktop's own.
        co_await call(path.path(), promptInterface, QStringLiteral("Prompt"), { QString() }, QString());
    } catch (const SecretStoreError&) {
        // The prompt could not be shown: what it was to unlock stays locked.
        throw SecretStoreError(Code::locked);
    }
    if (!completion.outcome())
        co_await awaitSignal(&completion, &SecretServicePromptCompletion::completed, m_token);
    throwIfCancelled(m_token);
    // Left open on purpose when the wait ends early: dismissing a prompt that is still opening
    // can bring gnome-keyring down; the user answers or closes it.
    if (completion.outcome()->dismissed)
        throw SecretStoreError(Code::locked);
    co_return completion.outcome()->result.variant();
}

QCoro::Task<QDBusObjectPath> SecretServiceConversation::madeObject(QDBusMessage reply)
{
    const auto made = reply.arguments().at(0).value<QDBusObjectPath>();
    if (made.path() != noObject)
        co_return made;
    // Made only once the user has answered the prompt, which then names it.
    const std::optional<QVariant> prompted = co_await prompt(reply.arguments().at(1).value<QDBusObjectPath>());
    const auto named = prompted ? qdbus_cast<QDBusObjectPath>(*prompted) : QDBusObjectPath();
    if (named.path().isEmpty() || named.path() == noObject)
        throw SecretStoreError(Code::failed);
    co_return named;
}

QCoro::Task<SecretServiceConversation::Found> SecretServiceConversation::search(Attributes attributes)
{
    const QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("SearchItems"),
        { QVariant::fromValue(attributes) }, QStringLiteral("aoao"));
    co_return Found { pathsOf(reply.arguments().at(0)), pathsOf(reply.arguments().at(1)) };
}

QCoro::Task<SecretServiceConversation::Paths> SecretServiceConversation::unlock(Paths objects)
{
    const QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("Unlock"),
        { QVariant::fromValue(objects) }, QStringLiteral("aoo"));
    const std::optional<QVariant> prompted = co_await prompt(reply.arguments().at(1).value<QDBusObjectPath>());
    if (!prompted)
        co_return pathsOf(reply.arguments().at(0));
    co_return pathsOf(*prompted);
}

QCoro::Task<std::unique_ptr<SecretServiceConversation::Session>> SecretServiceConversation::openSession()
{
    auto cipher = std::make_unique<SecretTransportCipher>();
    const QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("OpenSession"),
        { QString::fromLatin1(SecretTransportCipher::algorithm()),
            QVariant::fromValue(QDBusVariant(cipher->publicKey())) },
        QStringLiteral("vo"));
    auto session
        = std::make_unique<Session>(m_bus, reply.arguments().at(1).value<QDBusObjectPath>(), std::move(cipher));
    const QVariant output = reply.arguments().at(0).value<QDBusVariant>().variant();
    if (output.userType() != QMetaType::QByteArray || !session->cipher().agree(output.toByteArray()))
        throw SecretStoreError(Code::unexpectedData);
    co_return session;
}

QCoro::Task<std::optional<QByteArray>> SecretServiceConversation::secretOf(QDBusObjectPath item, Session& session)
{
    const QDBusMessage reply = co_await call(servicePath, serviceInterface, QStringLiteral("GetSecrets"),
        { QVariant::fromValue(Paths { item }), QVariant::fromValue(session.path()) },
        QStringLiteral("a{o(oayays)}"));
    const auto secrets = reply.arguments().at(0).value<QDBusArgument>();
    std::optional<QByteArray> found;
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
        if (path != item || found)
            continue;
        found = session.cipher().open(parameters, value);
        if (!found)
            throw SecretStoreError(Code::unexpectedData);
    }
    secrets.endMap();
    co_return found;
}

QCoro::Task<QDBusObjectPath> SecretServiceConversation::defaultCollection()
{
    const QDBusMessage alias = co_await call(servicePath, serviceInterface, QStringLiteral("ReadAlias"),
        { QStringLiteral("default") }, QStringLiteral("o"));
    const auto existing = alias.arguments().at(0).value<QDBusObjectPath>();
    if (existing.path() != noObject)
        co_return existing;
    const QVariantMap properties {
        { QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring") },
    };
    const QDBusMessage created = co_await call(servicePath, serviceInterface, QStringLiteral("CreateCollection"),
        { properties, QStringLiteral("default") }, QStringLiteral("oo"));
    co_return co_await madeObject(created);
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
    const QDBusMessage reply = co_await call(collection.path(), collectionInterface, QStringLiteral("CreateItem"),
        { properties, QVariant::fromValue(wire), true }, QStringLiteral("oo"));
    co_return co_await madeObject(reply);
}

QCoro::Task<> SecretServiceConversation::deleteItem(QDBusObjectPath item)
{
    const QDBusMessage reply
        = co_await call(item.path(), itemInterface, QStringLiteral("Delete"), {}, QStringLiteral("o"));
    co_await prompt(reply.arguments().at(0).value<QDBusObjectPath>());
}

} // namespace vantro
