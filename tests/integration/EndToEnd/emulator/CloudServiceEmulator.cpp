#include "CloudServiceEmulator.h"

#include "EmulatedDictation.h"
#include "EmulatorFaultScript.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <stdexcept>

namespace vantro {
namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    // QSaveFile writes to a temporary file and renames it on commit(), so a reader that polls the
    // path sees either the old content or the new one, never half of it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QUrl origin(QUrl url)
{
    url.setPath(QString());
    return url;
}

// TCP sockets on 127.0.0.1 with `port` at either end that are not yet closed: a socket in
// TIME_WAIT or CLOSE has been closed by its owner, every other state (CLOSE_WAIT included:
// the peer closed, the owner did not) is still held by a process.
int openSocketsOnPort(quint16 port)
{
    // Gives -1, not 0, when the table cannot be read, so that "unknown" differs from "none open".
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int open = 0;
    table.readLine(); // the header
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 4)
            continue;
        // Addresses are hexadecimal with the port after the colon: "0100007F:1F90" gives 0x1F90 =
        // 8080.
        const auto portOf = [](const QByteArray& address) {
            return address.mid(address.indexOf(':') + 1).toUShort(nullptr, 16);
        };
        const QByteArray state = fields.at(3);
        // Counting the listening state would keep the result above zero with no client connected,
        // as the server's own listener has this port.
        if (state == "0A" || state == "06" || state == "07")
            continue; // listening, TIME_WAIT, CLOSE
        // A connection between two local processes has a row for each end, so it counts as 2 while
        // both hold it and as 1 when only one end is still held.
        if (portOf(fields.at(1)) == port || portOf(fields.at(2)) == port)
            ++open;
    }
    return open;
}

} // namespace

// The recogniser and the accounts read m_options because the parameter has been moved from by
// then; m_options must therefore be declared before them in the class.
CloudServiceEmulator::CloudServiceEmulator(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(new LoopbackHttpServer(this))
    , m_realtime(new LoopbackWebSocketServer(this))
    , m_recognizer(m_options.modelDirectory)
    , m_accounts(m_options.verificationCode)
{
}

CloudServiceEmulator::~CloudServiceEmulator() = default;

QUrl CloudServiceEmulator::apiOrigin() const
{
    return origin(m_http->url());
}

QUrl CloudServiceEmulator::realtimeOrigin() const
{
    return origin(m_realtime->url());
}

void CloudServiceEmulator::start()
{
    // Both listen() calls take their configuration from the authority, so it has to exist first;
    // the addresses written further down are read only after listening has succeeded.
    m_authority = std::make_unique<TestCertificateAuthority>();
    if (!m_http->listen(m_authority->serverConfiguration())
        || !m_realtime->listen(m_authority->serverConfiguration()))
        throw std::runtime_error("cannot listen on 127.0.0.1");

    m_http->setHandler([this](const LoopbackHttpRequest& request) {
        // The 500 stays in place when reading the script or answering throws.
        LoopbackHttpResponse response = LoopbackHttpResponse::status(500);
        try {
            response = m_accounts.respond(request, EmulatorFaultScript::read(m_options.faultScriptPath));
        } catch (const std::exception&) {
            // A broken script is the test's fault: answer so that it shows.
        }
        // In "HTTP/1.1 200 OK" the code starts at position 9, so mid(9, 3) gives "200" and the log
        // entry has the form "GET /path 200".
        const QByteArray statusLine = response.bytes().left(response.bytes().indexOf('\r'));
        m_requestLog.append(QString::fromLatin1(
            request.method + ' ' + request.path().toLatin1() + ' ' + statusLine.mid(9, 3)));
        // Written before the response is handed back, so the request is already in status.json by
        // then.
        writeStatus();
        return response;
    });
    connect(m_realtime, &LoopbackWebSocketServer::sessionStarted, this, &CloudServiceEmulator::acceptSession);
    m_realtime->setMessageHandler(
        [this](LoopbackWebSocketSession& session, const LoopbackWebSocketMessage& message) {
            // A session turned away for a broken fault script, or already disconnected, has no
            // entry here, and its messages are dropped.
            if (EmulatedDictation* dictation = m_dictations.value(&session))
                dictation->receive(message);
        });

    writeFile(m_options.stateDirectory.filePath(QStringLiteral("authority.pem")),
        m_authority->certificate().toPem());
    const QJsonObject information {
        { QStringLiteral("HALVORANE_API_BASE_URL"), apiOrigin().toString() },
        { QStringLiteral("HALVORANE_REALTIME_BASE_URL"), realtimeOrigin().toString() },
    };
    writeFile(
        m_options.stateDirectory.filePath(QStringLiteral("Info.json")), QJsonDocument(information).toJson());
    // Comes after the certificate and Info.json, so in a fresh state directory the status.json
    // written here means that both of those exist.
    writeStatus();

    // The kernel's socket table sends no signal when it changes, so it is polled; the count in
    // status.json can lag by about 100 ms.
    auto* sockets = new QTimer(this);
    connect(sockets, &QTimer::timeout, this, &CloudServiceEmulator::watchSockets);
    sockets->start(100);
}

void CloudServiceEmulator::watchSockets()
{
    const int open = openSocketsOnPort(m_realtime->port());
    // Rewrites the file only when the count changes, not ten times a second.
    if (open != m_openSockets) {
        m_openSockets = open;
        writeStatus();
    }
}

void CloudServiceEmulator::acceptSession(LoopbackWebSocketSession* session)
{
    // A missing or wrong token does not end the session here: the result is passed to the
    // dictation. mid(7) skips "Bearer " with its space.
    const QByteArray authorization = session->upgradeRequest().header("Authorization");
    const bool authorised
        = authorization.startsWith("Bearer ") && m_accounts.isValidAccessToken(authorization.mid(7));
    EmulatorFaultScript script;
    try {
        script = EmulatorFaultScript::read(m_options.faultScriptPath);
    } catch (const std::exception&) {
        // Returns before anything is logged, so such a session takes no recording number and does
        // not appear among the dictations.
        session->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("broken fault script"));
        return;
    }
    // The log only grows, so its size is a fresh number for each dictation: dictation-0.pcm, then
    // dictation-1.pcm.
    const QString recording = m_options.stateDirectory.filePath(
        QStringLiteral("dictation-%1.pcm").arg(m_dictationLog.size()));
    auto* dictation
        = new EmulatedDictation(session, authorised, std::move(script), m_recognizer, recording, session);
    // The map routes messages and loses its entry on disconnection. The two lists keep theirs and
    // must be appended together, since writeStatus() pairs them by index.
    m_dictations.insert(session, dictation);
    m_dictationLog.append(dictation);
    m_dictationSessions.append(session);
    connect(dictation, &EmulatedDictation::transcriptSent, this, [this](const QString& text) {
        m_transcripts.append(text);
        writeStatus();
    });
    connect(dictation, &EmulatedDictation::changed, this, &CloudServiceEmulator::writeStatus);
    connect(dictation, &EmulatedDictation::audioArrived, this, [this] {
        ++m_dictationsWithAudio;
        writeStatus();
    });
    connect(session, &LoopbackWebSocketSession::disconnected, this, [this, session] {
        // Only the routing ends; the dictation's texts stay in the status, with "connected"
        // telling that the session is over.
        m_dictations.remove(session);
        writeStatus();
    });
    writeStatus();
}

void CloudServiceEmulator::writeStatus()
{
    // The whole status is rebuilt from the current state each time, so a caller only has to update
    // its member before calling.
    int open = 0;
    for (const LoopbackWebSocketSession* session : m_realtime->sessions())
        open += session->isConnected() ? 1 : 0;
    QJsonArray dictations;
    for (qsizetype i = 0; i < m_dictationLog.size(); ++i) {
        const EmulatedDictation* dictation = m_dictationLog.at(i);
        // Skipping here also keeps the loop from using the session at the same index.
        if (!dictation) // its session is gone with the server
            continue;
        dictations.append(QJsonObject {
            { QStringLiteral("pcm"), dictation->recordingPath() },
            { QStringLiteral("sent"), QJsonArray::fromStringList(dictation->sent()) },
            { QStringLiteral("finalText"), dictation->finalText() },
            { QStringLiteral("connected"), m_dictationSessions.at(i)->isConnected() },
        });
    }
    // The first two counts differ in source: the server's connected sessions, and the kernel's
    // rows for the port. One connection held at both ends gives 1 and 2; a socket that a process
    // still holds after the session ended shows up only in the second.
    const QJsonObject status {
        { QStringLiteral("openRealtimeConnections"), open },
        { QStringLiteral("openRealtimeSockets"), m_openSockets },
        { QStringLiteral("realtimeConnections"), int(m_realtime->sessions().size()) },
        { QStringLiteral("dictations"), dictations },
        { QStringLiteral("transcripts"), QJsonArray::fromStringList(m_transcripts) },
        // Dictations that have begun to receive audio: the microphone is open.
        { QStringLiteral("dictationsWithAudio"), m_dictationsWithAudio },
        { QStringLiteral("requests"), QJsonArray::fromStringList(m_requestLog) },
        // For the suites' checks of where the application keeps it (this file lives
        // outside the application's HOME).
        { QStringLiteral("currentRefreshToken"), m_accounts.currentRefreshToken() },
    };
    writeFile(
        m_options.stateDirectory.filePath(QStringLiteral("status.json")), QJsonDocument(status).toJson());
}

} // namespace vantro
