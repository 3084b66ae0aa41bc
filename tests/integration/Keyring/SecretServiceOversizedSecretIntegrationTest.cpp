// A Secret Service that answers with a secret of any size, in a process of its own on a bus
// of the test's own: a secret at the product's bound is read, one above it is refused as
// unexpectedData, and a 60 MB one is refused without holding the main thread (the longest
// stall of its event loop is measured while the answer arrives, is read and is thrown away:
// the bus carries 60 MB in about ten seconds, and on a busy machine the time the thread was
// not even running is no stall of its own).
#include "Platform/Secrets/SecretServiceConversation.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Platform/Secrets/SecretTransportCipher.h"

#include "PrivateBus.h"
#include "WireSecret.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::WireSecret;
using Code = SecretStoreError::Code;

// Set in the child that serves the secret: the bus to serve on, and the secret's size.
constexpr const char* childBusVariable = "VANTRO_SECRET_CHILD_BUS";
constexpr const char* childBytesVariable = "VANTRO_SECRET_CHILD_BYTES";

const QString root = QStringLiteral("/org/freedesktop/secrets");
const QString itemPath = root + QStringLiteral("/collection/login/1");
const QString sessionPath = root + QStringLiteral("/session/1");

// One unlocked item whose secret is `bytes` bytes of 'k', sent encrypted like any other.
class OneSecretService final : public QDBusVirtualObject {
public:
    OneSecretService(QDBusConnection connection, qsizetype bytes)
        : m_connection(std::move(connection))
        , m_bytes(bytes)
    {
        qDBusRegisterMetaType<WireSecret>();
        m_registered = m_connection.registerVirtualObject(root, this, QDBusConnection::SubPath)
            && m_connection.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    bool isRegistered() const { return m_registered; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("SearchItems")) {
            reply = message.createReply({ QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath(itemPath) }),
                QVariant::fromValue(QList<QDBusObjectPath>()) });
        } else if (member == QLatin1String("ReadAlias")) {
            // The item's collection is the default one.
            reply = message.createReply(
                { QVariant::fromValue(QDBusObjectPath(root + QStringLiteral("/collection/login"))) });
        } else if (member == QLatin1String("OpenSession")) {
            m_cipher = std::make_unique<SecretTransportCipher>();
            m_cipher->agree(message.arguments().at(1).value<QDBusVariant>().variant().toByteArray());
            reply = message.createReply({ QVariant::fromValue(QDBusVariant(m_cipher->publicKey())),
                QVariant::fromValue(QDBusObjectPath(sessionPath)) });
        } else if (member == QLatin1String("GetSecrets")) {
            const SecretTransportCipher::Sealed sealed = sealedSecret();
            QDBusArgument secrets;
            secrets.beginMap(QMetaType::fromType<QDBusObjectPath>(), QMetaType::fromType<WireSecret>());
            secrets.beginMapEntry();
            secrets << QDBusObjectPath(itemPath)
                    << WireSecret { QDBusObjectPath(sessionPath), sealed.parameters, sealed.value,
                           QStringLiteral("text/plain") };
            secrets.endMapEntry();
            secrets.endMap();
            reply = message.createReply({ QVariant::fromValue(secrets) });
        } else {
            reply = message.createReply();
        }
        connection.send(reply);
        return true;
    }

private:
    // Sealed as any service would seal it, up to a size no reader should open; above that,
    // bytes of the length a sealed secret of that size would have, made before anyone asks,
    // so that what the test measures is the reading, not this process's making of them.
    SecretTransportCipher::Sealed sealedSecret() const
    {
        if (m_bytes <= openedBytesAtMost)
            return m_cipher->seal(QByteArray(m_bytes, 'k'));
        return { QByteArray(16, '\0'), m_filler };
    }

    static constexpr qsizetype openedBytesAtMost = 1024 * 1024;

    QDBusConnection m_connection;
    const qsizetype m_bytes;
    const QByteArray m_filler = m_bytes > openedBytesAtMost ? QByteArray((m_bytes / 16 + 1) * 16, 'x') : QByteArray();
    bool m_registered = false;
    std::unique_ptr<SecretTransportCipher> m_cipher;
};

// How long the main thread's event loop went without running a 5 ms timer, from start() until
// stop(): the longest pause, and the most processor time the thread used within one pause (from
// the kernel's scheduler statistics). The second is what the process itself held its loop
// for; the first also holds the time the thread waited for a processor, or to be woken at all,
// while other processes ran, which on a busy machine is most of it. The two are equal where
// the kernel keeps no such statistics.
class MainThreadPauses {
public:
    MainThreadPauses()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_sinceLast.start();
        m_ranBefore = timeRunning();
        m_timer.start();
    }

    // Counts the pause still going on.
    void stop()
    {
        tick();
        m_timer.stop();
    }

    std::chrono::milliseconds longestPause() const { return m_longestPause; }
    std::chrono::milliseconds longestRun() const { return m_longestRun; }

private:
    void tick()
    {
        const std::chrono::milliseconds pause(m_sinceLast.restart());
        const std::optional<std::chrono::nanoseconds> ran = timeRunning();
        const auto run = ran && m_ranBefore
            ? std::chrono::duration_cast<std::chrono::milliseconds>(*ran - *m_ranBefore)
            : pause;
        m_ranBefore = ran;
        m_longestPause = std::max(m_longestPause, pause);
        m_longestRun = std::max(m_longestRun, run);
    }

    // The processor time the main thread has used so far; none when unknown.
    static std::optional<std::chrono::nanoseconds> timeRunning()
    {
        QFile statistics(QStringLiteral("/proc/thread-self/schedstat"));
        if (!statistics.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool read = false;
        const qlonglong nanoseconds = statistics.readAll().simplified().split(' ').value(0).toLongLong(&read);
        return read ? std::optional(std::chrono::nanoseconds(nanoseconds)) : std::nullopt;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    std::optional<std::chrono::nanoseconds> m_ranBefore;
    std::chrono::milliseconds m_longestPause { 0 };
    std::chrono::milliseconds m_longestRun { 0 };
};

TEST(SecretServiceOversizedSecretTest, ASecretAboveTheBoundIsRefusedWithoutHoldingTheMainThread)
{
    constexpr qsizetype bound = SecretServiceConversation::maximumSecretBytes;
    static_assert(bound == 64 * 1024);
    const struct {
        const char* name;
        qsizetype bytes;
        std::optional<Code> expected;
    } cases[] = {
        { "at the bound", bound, std::nullopt },
        { "one byte above", bound + 1, Code::unexpectedData },
        { "60 MB", 60 * 1000 * 1000, Code::unexpectedData },
    };
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon of the test's own";
    const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromUtf8(childBusVariable), bus.address());
        environment.insert(QString::fromUtf8(childBytesVariable), QString::number(c.bytes));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=SecretServiceOversizedSecretChild.ServesOneSecret") });
        QByteArray output;
        QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] { output += child.readAllStandardOutput(); });
        ASSERT_TRUE(test::runUntil([&] { return output.contains("serving"); }, 30s)) << output.toStdString();

        SecretServiceItemStore store("org.vantro.test.Oversized", 30s, client);
        MainThreadPauses pauses;
        pauses.start();
        std::optional<Code> failure;
        std::optional<QByteArray> secret;
        try {
            secret = test::runUntilFinished(store.load({ "org.vantro.test", "oversized" }, {}), 30s);
        } catch (const SecretStoreError& error) {
            failure = error.code();
        }
        // Whatever the reading left behind is freed by now.
        test::runFor(200ms);
        pauses.stop();
        std::cout << "[ measured ] a " << c.bytes << "-byte secret: the main thread's loop paused for "
                  << pauses.longestPause().count() << " ms at most, and ran at most "
                  << pauses.longestRun().count() << " ms without returning to it\n";
        EXPECT_EQ(failure, c.expected);
        if (!c.expected)
            EXPECT_EQ(secret, QByteArray(c.bytes, 'k'));
        EXPECT_LT(pauses.longestRun(), 100ms);

        child.closeWriteChannel();
        if (!child.waitForFinished(10000))
            child.kill();
        child.waitForFinished(5000);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

// The child of the test above: serves one secret of the size it is given until its standard
// input closes.
TEST(SecretServiceOversizedSecretChild, ServesOneSecret)
{
    if (!qEnvironmentVariableIsSet(childBusVariable))
        GTEST_SKIP() << "runs only as the child of SecretServiceOversizedSecretTest";
    const QDBusConnection serving
        = QDBusConnection::connectToBus(qEnvironmentVariable(childBusVariable), QStringLiteral("serving"));
    ASSERT_TRUE(serving.isConnected());
    {
        OneSecretService service(serving, qEnvironmentVariable(childBytesVariable).toLongLong());
        ASSERT_TRUE(service.isRegistered());
        bool parentGone = false;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char byte = 0;
            parentGone = ::read(STDIN_FILENO, &byte, 1) <= 0;
        });
        std::cout << "serving" << std::endl;
        test::runUntil([&] { return parentGone; }, 5min);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("serving"));
}

} // namespace
} // namespace vantro
