// The secret store through the Secret Service's prompts, against a service of the test's own
// on a private bus that asks for every unlock, makes its default collection and its items
// only through prompts, and answers each prompt before it answers the call that showed it.
// Answered prompts let the store read and write; dismissed ones leave it `locked`.
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Platform/Secrets/SecretTransportCipher.h"

#include "PrivateBus.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace vantro::test {

// A secret as the Secret Service sends it: (session, parameters, value, content type).
struct WireSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const WireSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace vantro::test

Q_DECLARE_METATYPE(vantro::test::WireSecret)

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::WireSecret;
using test::runUntilFinished;
using Code = SecretStoreError::Code;
using Attributes = QMap<QString, QString>;

const QString root = QStringLiteral("/org/freedesktop/secrets");
const QString collectionPath = root + QStringLiteral("/collection/made");
const QString sessionPath = root + QStringLiteral("/session/1");

QDBusObjectPath objectPath(const QString& path)
{
    return QDBusObjectPath(path);
}

class PromptingSecretService final : public QDBusVirtualObject {
public:
    struct Item {
        Attributes attributes;
        QByteArray secret;
        bool locked = false;
    };

    PromptingSecretService(QDBusConnection connection, bool answers)
        : m_connection(std::move(connection))
        , m_answers(answers)
    {
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<WireSecret>();
        m_registered = m_connection.registerVirtualObject(root, this, QDBusConnection::SubPath)
            && m_connection.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    ~PromptingSecretService() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        m_connection.unregisterObject(root, QDBusConnection::UnregisterTree);
    }

    bool isRegistered() const { return m_registered; }
    std::map<QString, Item>& items() { return m_items; }
    bool hasCollection() const { return m_hasCollection; }
    int promptsShown() const { return m_promptsShown; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QVariantList in = message.arguments();
        QDBusMessage reply;
        if (member == QLatin1String("SearchItems")) {
            const auto wanted = qdbus_cast<Attributes>(in.at(0));
            QList<QDBusObjectPath> unlocked;
            QList<QDBusObjectPath> locked;
            for (const auto& [path, item] : m_items) {
                bool matches = true;
                for (auto it = wanted.begin(); it != wanted.end(); ++it)
                    matches = matches && item.attributes.value(it.key()) == it.value();
                if (matches)
                    (item.locked ? locked : unlocked).append(objectPath(path));
            }
            reply = message.createReply({ QVariant::fromValue(unlocked), QVariant::fromValue(locked) });
        } else if (member == QLatin1String("Unlock")) {
            const auto objects = qdbus_cast<QList<QDBusObjectPath>>(in.at(0));
            bool anyLocked = false;
            for (const QDBusObjectPath& object : objects)
                anyLocked = anyLocked || (m_items.contains(object.path()) && m_items[object.path()].locked);
            if (!anyLocked) {
                reply = message.createReply({ QVariant::fromValue(objects), QVariant::fromValue(objectPath("/")) });
            } else {
                const QString prompt = newPrompt([this, objects] {
                    for (const QDBusObjectPath& object : objects)
                        m_items[object.path()].locked = false;
                    return QVariant::fromValue(objects);
                });
                reply = message.createReply(
                    { QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(objectPath(prompt)) });
            }
        } else if (member == QLatin1String("ReadAlias")) {
            reply = message.createReply({ QVariant::fromValue(objectPath(m_hasCollection ? collectionPath : "/")) });
        } else if (member == QLatin1String("CreateCollection")) {
            const QString prompt = newPrompt([this] {
                m_hasCollection = true;
                return QVariant::fromValue(objectPath(collectionPath));
            });
            reply = message.createReply({ QVariant::fromValue(objectPath("/")), QVariant::fromValue(objectPath(prompt)) });
        } else if (member == QLatin1String("OpenSession")) {
            m_cipher = std::make_unique<SecretTransportCipher>();
            m_cipher->agree(in.at(1).value<QDBusVariant>().variant().toByteArray());
            reply = message.createReply({ QVariant::fromValue(QDBusVariant(m_cipher->publicKey())),
                QVariant::fromValue(objectPath(sessionPath)) });
        } else if (member == QLatin1String("GetSecrets")) {
            const auto wanted = qdbus_cast<QList<QDBusObjectPath>>(in.at(0));
            QDBusArgument secrets;
            secrets.beginMap(QMetaType::fromType<QDBusObjectPath>(), QMetaType::fromType<WireSecret>());
            for (const QDBusObjectPath& path : wanted) {
                if (!m_items.contains(path.path()) || m_items[path.path()].locked)
                    continue;
                const SecretTransportCipher::Sealed sealed = m_cipher->seal(m_items[path.path()].secret);
                secrets.beginMapEntry();
                secrets << path
                        << WireSecret { objectPath(sessionPath), sealed.parameters, sealed.value, QStringLiteral("text/plain") };
                secrets.endMapEntry();
            }
            secrets.endMap();
            reply = message.createReply({ QVariant::fromValue(secrets) });
        } else if (member == QLatin1String("CreateItem")) {
            const QVariantMap properties = qdbus_cast<QVariantMap>(in.at(0));
            const auto wire = qdbus_cast<WireSecret>(in.at(1));
            Item item;
            item.attributes = qdbus_cast<Attributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            item.secret = m_cipher->open(wire.parameters, wire.value).value_or("(could not be opened)");
            const QString path = collectionPath + QStringLiteral("/") + QString::number(m_items.size() + 1);
            const QString prompt = newPrompt([this, path, item] {
                m_items[path] = item;
                return QVariant::fromValue(objectPath(path));
            });
            reply = message.createReply({ QVariant::fromValue(objectPath("/")), QVariant::fromValue(objectPath(prompt)) });
        } else if (member == QLatin1String("Prompt")) {
            ++m_promptsShown;
            // The answer goes out before the reply to the call that showed the prompt.
            const bool answered = m_answers && m_prompts.contains(message.path());
            const QVariant result = answered ? m_prompts[message.path()]() : QVariant::fromValue(QString());
            QDBusMessage completed = QDBusMessage::createSignal(
                message.path(), QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
            completed << !answered << QVariant::fromValue(QDBusVariant(result));
            connection.send(completed);
            reply = message.createReply();
        } else if (member == QLatin1String("Delete")) {
            m_items.erase(message.path());
            reply = message.createReply({ QVariant::fromValue(objectPath("/")) });
        } else if (member == QLatin1String("Get")) {
            reply = message.createReply(
                { QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_items[message.path()].attributes))) });
        } else {
            reply = message.createReply();
        }
        connection.send(reply);
        return true;
    }

private:
    QString newPrompt(std::function<QVariant()> onAnswer)
    {
        const QString path = root + QStringLiteral("/prompt/") + QString::number(m_prompts.size() + 1);
        m_prompts[path] = std::move(onAnswer);
        return path;
    }

    QDBusConnection m_connection;
    const bool m_answers;
    bool m_registered = false;
    bool m_hasCollection = false;
    int m_promptsShown = 0;
    std::map<QString, Item> m_items;
    QMap<QString, std::function<QVariant()>> m_prompts;
    std::unique_ptr<SecretTransportCipher> m_cipher;
};

class SecretServicePromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.address().isEmpty()) << "no dbus-daemon of the test's own";
        m_serving = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("serving")));
        m_client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
        ASSERT_TRUE(m_serving->isConnected() && m_client->isConnected());
    }

    void TearDown() override
    {
        m_service.reset();
        m_serving.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("serving"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    PromptingSecretService& startService(bool answers)
    {
        m_service = std::make_unique<PromptingSecretService>(*m_serving, answers);
        EXPECT_TRUE(m_service->isRegistered());
        // One item, locked, written by someone else earlier.
        m_service->items()[root + QStringLiteral("/collection/old/1")]
            = { { { "service", "org.vantro.test" }, { "account", "locked" } }, "kept behind a prompt", true };
        return *m_service;
    }

    SecretServiceItemStore makeStore() { return SecretServiceItemStore("org.vantro.test.Prompts", 10s, *m_client); }

    test::PrivateBus m_bus;
    std::unique_ptr<QDBusConnection> m_serving;
    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<PromptingSecretService> m_service;
};

TEST_F(SecretServicePromptTest, AnsweredPromptsUnlockMakeTheCollectionAndNameTheItem)
{
    PromptingSecretService& service = startService(true);
    SecretServiceItemStore store = makeStore();

    EXPECT_EQ(runUntilFinished(store.load({ "org.vantro.test", "locked" }, {}), 30s), QByteArray("kept behind a prompt"));
    EXPECT_EQ(service.promptsShown(), 1);

    runUntilFinished(store.replace({ "org.vantro.test", "new" }, { "New", "text/plain", "written through prompts" }, {}), 30s);
    EXPECT_TRUE(service.hasCollection());
    EXPECT_EQ(service.promptsShown(), 3); // the collection, then the item
    const auto written = service.items().find(collectionPath + QStringLiteral("/2"));
    ASSERT_NE(written, service.items().end());
    EXPECT_EQ(written->second.secret, QByteArray("written through prompts"));
    EXPECT_EQ(written->second.attributes,
        (Attributes { { "service", "org.vantro.test" }, { "account", "new" }, { "xdg:schema", "org.vantro.test.Prompts" } }));
    EXPECT_EQ(runUntilFinished(store.load({ "org.vantro.test", "new" }, {}), 30s), QByteArray("written through prompts"));
}

TEST_F(SecretServicePromptTest, DismissedPromptsLeaveTheStoreLocked)
{
    PromptingSecretService& service = startService(false);
    SecretServiceItemStore store = makeStore();
    const struct {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        { "load", [&] { runUntilFinished(store.load({ "org.vantro.test", "locked" }, {}), 30s); } },
        { "replace",
            [&] { runUntilFinished(store.replace({ "org.vantro.test", "new" }, { "New", "text/plain", "x" }, {}), 30s); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.operation();
            ADD_FAILURE() << "succeeded through a dismissed prompt";
        } catch (const SecretStoreError& error) {
            EXPECT_EQ(error.code(), Code::locked);
        }
    }
    EXPECT_EQ(service.promptsShown(), 2);
    EXPECT_FALSE(service.hasCollection());
    EXPECT_TRUE(service.items().begin()->second.locked);
}

} // namespace
} // namespace vantro
