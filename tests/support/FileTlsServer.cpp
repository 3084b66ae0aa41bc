/*
 * Starts a Python script as a TLS server and learns from its first output line which port it got.
 * The constructor writes the certificate and key to temporary files, passes their paths to the
 * script, and blocks until the port line arrives or waiting is pointless. A failure anywhere on
 * that path leaves the port at 0, so isListening() has to be checked before url() is used.
 */
#include "FileTlsServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <algorithm>

namespace vantro::test {
namespace {

// A file that can't be opened is skipped silently; it shows up later, when the script fails to
// load it and prints no port.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Arguments are 1 certificate, 2 key, 3 directory. Binding to port 0 lets the system pick a free
// one, and the flush matters because output to a pipe is otherwise held back. Only the last path
// component counts: /a/b.zip serves b.zip. The OSError handler also covers failed TLS handshakes,
// so one bad client ends just its own thread.
constexpr const char* fileServerScript = R"(
import os, socket, ssl, sys, threading
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
def serve(raw):
    try:
        connection = context.wrap_socket(raw, server_side=True)
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = connection.recv(4096)
            if not chunk:
                return
            request += chunk
        path = os.path.join(sys.argv[3], os.path.basename(request.split(b" ")[1].decode()))
        if not os.path.isfile(path):
            connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        with open(path, "rb") as body:
            data = body.read()
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(data))
        connection.sendall(data)
        connection.close()
    except OSError:
        pass
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
)";

} // namespace

ScriptedTlsServer::ScriptedTlsServer(
    const QSslConfiguration& configuration, const char* script, const QStringList& arguments)
{
    const QString certificate = m_files.filePath(QStringLiteral("server.pem"));
    const QString key = m_files.filePath(QStringLiteral("server.key"));
    writeAll(certificate, configuration.localCertificate().toPem());
    writeAll(key, configuration.privateKey().toPem());
    m_process.start(QStringLiteral("python3"),
        QStringList { QStringLiteral("-c"), QString::fromLatin1(script), certificate, key } + arguments);
    // The port line may come in pieces on a busy machine: read until a whole line is there,
    // the script has ended, or ten seconds have passed.
    if (m_process.waitForStarted()) {
        const QDeadlineTimer deadline(10'000);
        // The state check stops the wait early when the script dies, for instance on an import
        // error.
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
            m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
    }
    if (m_process.canReadLine())
        m_port = m_process.readLine().trimmed().toInt();
}

ScriptedTlsServer::~ScriptedTlsServer()
{
    // A server script may loop forever, so it is killed, then waited for before the members
    // holding the process and its files are destroyed.
    m_process.kill();
    m_process.waitForFinished();
}

std::string ScriptedTlsServer::errors()
{
    // Reading consumes the output: a second call returns only what came since.
    return m_process.readAllStandardError().toStdString();
}

QUrl ScriptedTlsServer::url(const QString& path) const
{
    // The path needs its own leading slash, as nothing is put between it and the port.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

FileTlsServer::FileTlsServer(const QSslConfiguration& configuration, const QString& directory)
    : ScriptedTlsServer(configuration, fileServerScript, { directory })
{
}

} // namespace vantro::test
