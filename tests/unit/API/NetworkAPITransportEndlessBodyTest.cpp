// A server that never stops sending must not make the client hold more than its body cap:
// Qt reads from the socket on its own thread, so without a bounded read buffer the whole
// stream piles up in memory before the cap is ever checked. The server is a separate
// process, so the memory measured here is the client's alone.
#include "API/HttpRequest.h"
#include "API/NetworkAPITransport.h"
#include "API/NetworkTransportError.h"
#include "support/EventLoop.h"
#include "support/TestCertificateAuthority.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Kind = NetworkTransportError::Code;

// Answers one request with a head and then 64 KiB blocks of spaces, up to 1 GiB, until the
// client goes away. Bounded in size and time so it always ends by itself.
constexpr const char* endlessServer = R"(
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(60)
print(listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
connection.settimeout(30)
stream = context.wrap_socket(connection, server_side=True)
head = b""
while b"\r\n\r\n" not in head:
    data = stream.recv(4096)
    if not data:
        sys.exit(0)
    head += data
stream.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
block = b" " * 65536
try:
    for _ in range(16384):
        stream.sendall(block)
except OSError:
    pass
)";

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

struct EndlessBodyCase {
    const char* name;
    std::chrono::milliseconds blockMainThread; // how long the GUI thread is busy once the call starts
};

void PrintTo(const EndlessBodyCase& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkAPITransportEndlessBodyTest : public ::testing::TestWithParam<EndlessBodyCase> { };

TEST_P(NetworkAPITransportEndlessBodyTest, FailsSoonAfterTheCapWithoutBufferingTheStream)
{
    TestCertificateAuthority authority;
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString certificatePath = directory.filePath(QStringLiteral("server.pem"));
    const QString keyPath = directory.filePath(QStringLiteral("server.key"));
    {
        QFile certificate(certificatePath);
        ASSERT_TRUE(certificate.open(QIODevice::WriteOnly));
        certificate.write(authority.serverCertificate().toPem());
        QFile key(keyPath);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(authority.serverKey().toPem());
    }

    QProcess server;
    server.start(QStringLiteral("python3"),
        { QStringLiteral("-c"), QString::fromLatin1(endlessServer), certificatePath, keyPath });
    ASSERT_TRUE(server.waitForStarted(10'000));
    ASSERT_TRUE(server.waitForReadyRead(10'000));
    const int port = server.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);

    NetworkAPITransport::Options options;
    options.sslConfiguration = authority.clientConfiguration();
    NetworkAPITransport transport(options);
    const QUrl baseURL(QStringLiteral("https://127.0.0.1:%1").arg(port));

    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
    sampler.start(5);
    const std::chrono::milliseconds block = GetParam().blockMainThread;
    if (block > 0ms) {
        QTimer::singleShot(0, [block, &peak] {
            std::this_thread::sleep_for(block);
            peak = std::max(peak, residentBytes());
        });
    }

    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<Kind> failure;
    try {
        test::runUntilFinished(transport.send(HttpRequest { "GET", "/v1/auth/me", {} }, std::nullopt, baseURL,
                                   QStringLiteral("getCurrentAccount"), {}),
            30s);
    } catch (const NetworkTransportError& error) {
        failure = error.code();
    }
    const auto took = std::chrono::milliseconds(elapsed.elapsed());
    peak = std::max(peak, residentBytes());
    sampler.stop();

    EXPECT_EQ(failure, Kind::bodyTooLarge);
    // Passing a 1 MiB cap over loopback takes milliseconds; the bound leaves room for a
    // loaded machine and the blocked main thread, and is far below "never".
    EXPECT_LT(took, block + 3s);
    EXPECT_LT(peak - before, 30 * 1024 * 1024) << "grew by " << (peak - before) / 1024 << " KiB";

    server.kill();
    server.waitForFinished(5'000);
}

INSTANTIATE_TEST_SUITE_P(MainThread, NetworkAPITransportEndlessBodyTest,
    ::testing::Values(EndlessBodyCase { "Responsive", 0ms }, EndlessBodyCase { "BusyForOneSecond", 1000ms }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
