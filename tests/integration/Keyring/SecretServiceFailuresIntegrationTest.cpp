// The secret store where the Secret Service cannot be used, on a bus of the test's own (a real
// dbus-daemon with nothing else on it): no service, and a service that will not agree on
// encrypting the secrets. Every operation fails with the matching code, and no secret is
// asked for or sent in the clear.
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"

#include "PrivateBus.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntilFinished;
using Code = SecretStoreError::Code;

// Answers as a Secret Service that holds one unlocked item, but offers either no encrypted
// session or a public value no exchange should accept. Counts the calls that would carry a
// secret.
class UnagreeableSecretService final : public QDBusVirtualObject {
public:
    enum class Session { notSupported, degenerateKey };

    UnagreeableSecretService(QDBusConnection connection, Session session)
        : m_connection(std::move(connection))
        , m_session(session)
    {
        m_registered = m_connection.registerVirtualObject(
                           QStringLiteral("/org/freedesktop/secrets"), this, QDBusConnection::SubPath)
            && m_connection.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    ~UnagreeableSecretService() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
    }

    bool isRegistered() const { return m_registered; }
    int secretCalls() const { return m_secretCalls; }
    int sessionsOpened() const { return m_sessionsOpened; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QDBusObjectPath item(QStringLiteral("/org/freedesktop/secrets/collection/login/1"));
        const QDBusObjectPath collection(QStringLiteral("/org/freedesktop/secrets/collection/login"));
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("SearchItems")) {
            reply = message.createReply(
                { QVariant::fromValue(QList<QDBusObjectPath> { item }), QVariant::fromValue(QList<QDBusObjectPath>()) });
        } else if (member == QLatin1String("ReadAlias")) {
            reply = message.createReply({ QVariant::fromValue(collection) });
        } else if (member == QLatin1String("Unlock")) {
            reply = message.createReply(
                { message.arguments().at(0), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))) });
        } else if (member == QLatin1String("OpenSession")) {
            ++m_sessionsOpened;
            if (m_session == Session::notSupported) {
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), QStringLiteral("plain only"));
            } else {
                reply = message.createReply({ QVariant::fromValue(QDBusVariant(QByteArray(1, '\1'))),
                    QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/1"))) });
            }
        } else {
            if (member == QLatin1String("GetSecrets") || member == QLatin1String("CreateItem")
                || member == QLatin1String("GetSecret") || member == QLatin1String("SetSecret"))
                ++m_secretCalls;
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), member);
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusConnection m_connection;
    Session m_session;
    bool m_registered = false;
    int m_secretCalls = 0;
    int m_sessionsOpened = 0;
};

// Runs the operations on `store` (removing too, unless `includingRemove` is false) and expects
// each to fail with `expected`.
void expectEveryOperationFails(SecretServiceItemStore& store, Code expected, bool includingRemove = true)
{
    const SecretItemKey key { "org.vantro.test.unreachable", "account" };
    const struct {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        { "load", [&] { runUntilFinished(store.load(key, {}), 30s); } },
        { "replace", [&] { runUntilFinished(store.replace(key, { "Label", "text/plain", "secret" }, {}), 30s); } },
        { "remove", [&] { runUntilFinished(store.remove(key, {}), 30s); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!includingRemove && std::string_view(c.name) == "remove")
            continue;
        try {
            c.operation();
            ADD_FAILURE() << "succeeded";
        } catch (const SecretStoreError& error) {
            EXPECT_EQ(error.code(), expected);
        }
    }
}

TEST(SecretServiceFailuresIntegrationTest, WithoutAServiceEveryOperationIsUnavailable)
{
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon of the test's own";
    {
        const QDBusConnection empty = QDBusConnection::connectToBus(bus.address(), QStringLiteral("empty"));
        ASSERT_TRUE(empty.isConnected());
        SecretServiceItemStore store("org.vantro.test.Unreachable", 10s, empty);
        // Twice: a store that found nothing goes on saying so.
        expectEveryOperationFails(store, Code::unavailable);
        expectEveryOperationFails(store, Code::unavailable);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("empty"));
}

TEST(SecretServiceFailuresIntegrationTest, NoSecretTravelsWithoutAnAgreedEncryption)
{
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon of the test's own";
    const struct {
        const char* name;
        UnagreeableSecretService::Session session;
        Code expected;
    } cases[] = {
        { "the service offers no encrypted session", UnagreeableSecretService::Session::notSupported,
            Code::failed },
        { "the service's public value is 1", UnagreeableSecretService::Session::degenerateKey, Code::unexpectedData },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QDBusConnection serving = QDBusConnection::connectToBus(bus.address(), QStringLiteral("serving"));
        const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
        {
            UnagreeableSecretService service(serving, c.session);
            ASSERT_TRUE(service.isRegistered());
            SecretServiceItemStore store("org.vantro.test.Unagreeable", 10s, client);
            // Removing needs no secret, so it goes through; reading and writing do not.
            expectEveryOperationFails(store, c.expected, false);
            EXPECT_EQ(service.sessionsOpened(), 2);
            EXPECT_EQ(service.secretCalls(), 0);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("serving"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
}

} // namespace
} // namespace vantro
