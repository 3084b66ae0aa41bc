#include "CloudServiceEmulator.h"

#include "EmulatedDictation.h"
#include "EmulatorFaultScript.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/TestCertificateAuthority.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <stdexcept>

namespace vantro {
namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QUrl origin(QUrl url)
{
    url.setPath(QString());
    return url;
}

} // namespace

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
    m_authority = std::make_unique<TestCertificateAuthority>();
    if (!m_http->listen(m_authority->serverConfiguration())
        || !m_realtime->listen(m_authority->serverConfiguration()))
        throw std::runtime_error("cannot listen on 127.0.0.1");

    m_http->setHandler([this](const LoopbackHttpRequest& request) {
        LoopbackHttpResponse response = LoopbackHttpResponse::status(500);
        try {
            response = m_accounts.respond(request, EmulatorFaultScript::read(m_options.faultScriptPath));
        } catch (const std::exception&) {
            // A broken script is the test's fault: answer so that it shows.
        }
        const QByteArray statusLine = response.bytes().left(response.bytes().indexOf('\r'));
        m_requestLog.append(QString::fromLatin1(
            request.method + ' ' + request.path().toLatin1() + ' ' + statusLine.mid(9, 3)));
        writeStatus();
        return response;
    });
    connect(m_realtime, &LoopbackWebSocketServer::sessionStarted, this, &CloudServiceEmulator::acceptSession);
    m_realtime->setMessageHandler(
        [this](LoopbackWebSocketSession& session, const LoopbackWebSocketMessage& message) {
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
    writeStatus();
}

void CloudServiceEmulator::acceptSession(LoopbackWebSocketSession* session)
{
    const QByteArray authorization = session->upgradeRequest().header("Authorization");
    const bool authorised
        = authorization.startsWith("Bearer ") && m_accounts.isValidAccessToken(authorization.mid(7));
    EmulatorFaultScript script;
    try {
        script = EmulatorFaultScript::read(m_options.faultScriptPath);
    } catch (const std::exception&) {
        session->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("broken fault script"));
        return;
    }
    auto* dictation = new EmulatedDictation(session, authorised, std::move(script), m_recognizer, session);
    m_dictations.insert(session, dictation);
    connect(dictation, &EmulatedDictation::transcriptSent, this, [this](const QString& text) {
        m_transcripts.append(text);
        writeStatus();
    });
    connect(dictation, &EmulatedDictation::audioArrived, this, [this] {
        ++m_dictationsWithAudio;
        writeStatus();
    });
    connect(session, &LoopbackWebSocketSession::disconnected, this, [this, session] {
        m_dictations.remove(session);
        writeStatus();
    });
    writeStatus();
}

void CloudServiceEmulator::writeStatus()
{
    int open = 0;
    for (const LoopbackWebSocketSession* session : m_realtime->sessions())
        open += session->isConnected() ? 1 : 0;
    const QJsonObject status {
        { QStringLiteral("openRealtimeConnections"), open },
        { QStringLiteral("realtimeConnections"), int(m_realtime->sessions().size()) },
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
