/*
 * Runs a cloud service on the loopback interface: an HTTP server, a realtime WebSocket server and
 * a control socket work on the same accounts, billing, update feed and dictations. start restores
 * the saved state, binds the ports, installs the handlers and then writes the files that tell
 * others where the service is. Requests, control commands and dictation events end in persist,
 * which saves changed state and rewrites status.json, and tries again later when that fails. Each
 * realtime session owns one dictation, whose record is frozen when the session disconnects.
 */
#include "LocalCloudService.h"

#include "EmulatedDictation.h"
#include "EmulatorFaultScript.h"
#include "ServiceControl.h"
#include "ServiceResponses.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslKey>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vantro {
namespace {

// QSaveFile writes to a temporary file and commit renames it, so a failure leaves the earlier file
// as it was. Used while starting, where an exception stops the service.
void writeFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Replaces the file at `path` whole, as writeFile does (a reader never sees half of it), but
// without waiting for the disk: for a file rewritten after every change and read only while
// the service runs. Why it could not; empty when it did.
QString replaceFile(const QString& path, const QByteArray& content)
{
    // The temporary file lies beside its target, so the rename stays within one file system and
    // swaps the files in one step.
    const QString next = path + QStringLiteral(".next");
    QFile file(next);
    // write may only fill Qt's buffer; flush brings out an error such as a full disk before the
    // old file is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(next, file.errorString());
    file.close();
    // The system's rename replaces an existing target, which QFile::rename refuses to do.
    if (::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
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
    QFile table(QStringLiteral("/proc/net/tcp"));
    // -1 keeps "the table cannot be read" apart from 0, "no open sockets".
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int open = 0;
    table.readLine(); // the header
    while (!table.atEnd()) {
        // After the row number come the local address, the remote address and the state, all in
        // hexadecimal.
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 4)
            continue;
        // Takes the digits after the colon: "0100007F:1F90" gives 0x1F90, port 8080.
        const auto portOf = [](const QByteArray& address) {
            return address.mid(address.indexOf(':') + 1).toUShort(nullptr, 16);
        };
        const QByteArray state = fields.at(3);
        if (state == "0A" || state == "06" || state == "07")
            continue; // listening, TIME_WAIT, CLOSE
        // A loopback connection has a row for each end, so one whose two ends are both still held
        // counts as 2.
        if (portOf(fields.at(1)) == port || portOf(fields.at(2)) == port)
            ++open;
    }
    return open;
}

} // namespace

// Only wires the parts together; restoring the state and listening wait for start.
LocalCloudService::LocalCloudService(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(new LoopbackHttpServer(this))
    , m_realtime(new LoopbackWebSocketServer(this))
    , m_recognizer(m_options.modelDirectory)
    , m_accounts(m_options.verificationCode)
    , m_reports(m_options.stateDirectory)
    , m_store(m_options.stateDirectory)
    , m_control(new ServiceControl(
          m_options.stateDirectory.filePath(QStringLiteral("control.sock")),
          [this](const QByteArray& command) { return control(command); }, this))
    , m_persistAgain(new QTimer(this))
{
    // Single shot: persist arms it again through persistLater for as long as writing fails.
    m_persistAgain->setSingleShot(true);
    m_persistAgain->setInterval(std::chrono::seconds(1));
    connect(m_persistAgain, &QTimer::timeout, this, &LocalCloudService::persist);
    m_http->runAsService({});
    m_realtime->runAsService({});
}

// Defined here, where the include gives the full type of TestCertificateAuthority, which
// destroying m_authority needs.
LocalCloudService::~LocalCloudService() = default;

QUrl LocalCloudService::apiOrigin() const
{
    return origin(m_http->url());
}

QUrl LocalCloudService::realtimeOrigin() const
{
    return origin(m_realtime->url());
}

// Also sets m_authorityCertificate, which writeInformation hands to clients, so it has to run
// before that.
QSslConfiguration LocalCloudService::serverConfiguration()
{
    // Only when both paths are empty does the service make its own authority; one path alone goes
    // on to the checks below.
    if (m_options.certificateChainPath.isEmpty() && m_options.keyPath.isEmpty()) {
        m_authority = std::make_unique<TestCertificateAuthority>();
        m_authorityCertificate = m_authority->certificate();
        return m_authority->serverConfiguration();
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(m_options.certificateChainPath, QSsl::Pem);
    QFile keyFile(m_options.keyPath);
    // Two certificates at least, because the last one is published as the authority and must not
    // be the server's own.
    if (chain.size() < 2 || !keyFile.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "the certificate chain must hold the server's certificate and its authority's, "
            "and the key must be readable");
    // QSslKey has to be told the algorithm, so EC is tried first and RSA second. The first try has
    // read the file, hence the seek back to its start.
    QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        keyFile.seek(0);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    }
    if (key.isNull())
        throw std::runtime_error("cannot read the key " + m_options.keyPath.toStdString());
    m_authorityCertificate = chain.last();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    // Only HTTP/1.1: the servers speak nothing else, so clients must not pick HTTP/2.
    configuration.setAllowedNextProtocols({ QSslConfiguration::NextProtocolHttp1_1 });
    return configuration;
}

// The order matters: state before ports, ports before the handlers and the files that carry the
// addresses. A failure on the way throws, so the service does not run half started.
void LocalCloudService::start()
{
    // Clearing comes before the restores below, or the old accounts and orders would be taken
    // over.
    if (m_options.fresh)
        m_store.clear();
    m_accounts.restore(m_store.read(QStringLiteral("accounts")));
    m_billing.restore(m_store.read(QStringLiteral("billing")));
    // Saving at once shows an unwritable state directory now, as a failed start, and not at the
    // first request.
    if (const QString refused = saveState(); !refused.isEmpty())
        throw std::runtime_error(refused.toStdString());
    // The key comes first: keepIn signs the kept archives with it and lists nothing without it.
    if (!m_options.updateKeyPath.isEmpty()) {
        m_updates.loadKey(m_options.updateKeyPath);
        m_updates.keepIn(&m_store);
    }
    const QSslConfiguration tls = serverConfiguration();
    // The addresses of the previous service on this state, where they are free: the
    // application keeps per-account state under the service's origin, port included.
    const QJsonObject ports = m_store.read(QStringLiteral("ports"));
    // A port not stored yet reads as 0, by convention a request for whichever port is free.
    if (!m_http->listen(tls, static_cast<quint16>(ports.value(QStringLiteral("api")).toInt()))
        || !m_realtime->listen(tls, static_cast<quint16>(ports.value(QStringLiteral("realtime")).toInt())))
        throw std::runtime_error("cannot listen on 127.0.0.1");
    // Stores the ports in use, which may differ from those asked for, so that the next start can
    // ask for them again.
    if (const QString refused = m_store.write(QStringLiteral("ports"),
            { { QStringLiteral("api"), m_http->port() }, { QStringLiteral("realtime"), m_realtime->port() } });
        !refused.isEmpty())
        throw std::runtime_error(refused.toStdString());

    m_http->setHandler([this](const LoopbackHttpRequest& request) {
        const LoopbackHttpResponse response = respond(request);
        // "HTTP/1.1 " is nine characters, so the three after it are the status. A scripted fault
        // is logged as "GET /v1/auth/me 503", for example.
        const QByteArray statusLine = response.bytes().left(response.bytes().indexOf('\r'));
        const QString line = QString::fromLatin1(
            request.method + ' ' + request.path().toLatin1() + ' ' + statusLine.mid(9, 3));
        m_requestLog.append(line);
        // Only the log is trimmed; the counts below go on, so they still cover requests that have
        // left it.
        if (m_requestLog.size() > keptFinished)
            m_requestLog.removeFirst();
        ++m_requestCounts[line];
        // Runs before the response is returned, so a client that has its answer can find the
        // request in status.json, provided the write succeeded.
        persist();
        return response;
    });
    connect(m_realtime, &LoopbackWebSocketServer::sessionStarted, this, &LocalCloudService::acceptSession);
    m_realtime->setMessageHandler(
        [](LoopbackWebSocketSession& session, const LoopbackWebSocketMessage& message) {
            // Each session's dictation is its child (see acceptSession).
            if (auto* dictation = session.findChild<EmulatedDictation*>(QString(), Qt::FindDirectChildrenOnly))
                dictation->receive(message);
        });
    m_control->listen();
    // Not earlier: the origins contain the ports just bound, and the certificate was chosen by
    // serverConfiguration.
    writeInformation();
    if (const QString refused = writeStatus(); !refused.isEmpty())
        throw std::runtime_error(refused.toStdString());

    // The kernel's socket table sends no signal when it changes, so it is polled ten times a
    // second.
    auto* sockets = new QTimer(this);
    connect(sockets, &QTimer::timeout, this, &LocalCloudService::watchSockets);
    sockets->start(100);
}

// Routes one request. A scripted status comes before every route, so a test can make any path
// fail, the update feed included.
LoopbackHttpResponse LocalCloudService::respond(const LoopbackHttpRequest& request)
{
    const QString path = request.path();
    try {
        const EmulatorFaultScript script = EmulatorFaultScript::read(m_options.faultScriptPath);
        if (const auto status = script.httpStatus.find(path); status != script.httpStatus.end())
            return ServiceResponses::scriptedError(path, *status);
    } catch (const std::exception&) {
        // A broken script is the test's fault: answer so that it shows.
        return LoopbackHttpResponse::status(500);
    }
    if (EmulatedUpdateFeed::isFeedPath(path)) // read by the updater, without credentials
        return m_updates.respond(request, apiOrigin());
    if (path == u"/v1/diagnostic-reports") // sent without credentials
        return m_reports.respond(request);
    if (path.startsWith(QLatin1String("/v1/auth/")))
        return m_accounts.respond(request);
    if (ServiceResponses::isBillingPath(path)) {
        // The login is checked here, ahead of the billing code, so respond on m_billing is reached
        // only with an accepted authorisation.
        if (!m_accounts.authorised(request))
            return ServiceResponses::json(
                401, ServiceResponses::error("AUTH_REQUIRED", QStringLiteral("请先登录")), true);
        return m_billing.respond(request);
    }
    return LoopbackHttpResponse::status(404);
}

// Runs one command line and returns one reply, which starts with "paid", "published" or "error".
QByteArray LocalCloudService::control(const QByteArray& command)
{
    const QList<QByteArray> words = command.simplified().split(' ');
    // A bare "pay" is accepted and passes an empty order to markPaid, since value(1) yields an
    // empty array when there is no second word; "pay a b" falls through to the unknown command.
    if (words.value(0) == "pay" && words.size() <= 2) {
        const QString paid = m_billing.markPaid(QString::fromLatin1(words.value(1)));
        persist();
        return paid.isEmpty() ? QByteArray("error no such pending order") : "paid " + paid.toLatin1();
    }
    // "publish 2 1.1.0 /tmp/my app.tar" gives 2, 1.1.0 and "/tmp/my app.tar". The match runs on
    // the trimmed command, not on the words above, because simplified would squeeze repeated
    // blanks within the path.
    static const QRegularExpression publish(QStringLiteral(R"(^publish\s+(\S+)\s+(\S+)\s+(.+)$)"));
    // The archive's path is the rest of the line: it may hold blanks.
    if (const QRegularExpressionMatch match = publish.match(QString::fromUtf8(command.trimmed()));
        match.hasMatch()) {
        // The pattern takes any word as the build, so "2a" matches and is turned down here;
        // publish itself refuses 0 and negative numbers.
        bool isNumber = false;
        const qint64 build = match.captured(1).toLongLong(&isNumber);
        const QString refused = isNumber ? m_updates.publish(build, match.captured(2), match.captured(3))
                                         : QStringLiteral("the build is not a number");
        persist();
        return refused.isEmpty() ? "published " + match.captured(1).toUtf8() : "error " + refused.toUtf8();
    }
    return "error unknown command: " + command;
}

// Saves the state before the status, so a status is not written while the state behind it could
// not be. Failures are logged once when they begin and once when they end, not at every try.
void LocalCloudService::persist()
{
    QString refused = saveState();
    if (refused.isEmpty())
        refused = writeStatus();
    if (!refused.isEmpty()) {
        if (!m_persistFailing)
            qWarning("%s; trying again every second", qPrintable(refused));
        m_persistFailing = true;
        persistLater();
        return;
    }
    if (m_persistFailing)
        qWarning("the state and the status are written again");
    m_persistFailing = false;
}

void LocalCloudService::persistLater()
{
    // Starting a running timer would begin its second anew, so frequent changes could keep pushing
    // the retry back.
    if (!m_persistAgain->isActive())
        m_persistAgain->start();
}

// Compares the serialised state with what was last written and writes only the part that differs,
// as persist runs after every request. The reason is returned, or empty.
QString LocalCloudService::saveState()
{
    const QJsonObject accounts = m_accounts.saved();
    const QJsonObject billing = m_billing.saved();
    const QByteArray accountBytes = QJsonDocument(accounts).toJson(QJsonDocument::Compact);
    const QByteArray billingBytes = QJsonDocument(billing).toJson(QJsonDocument::Compact);
    if (accountBytes != m_savedAccounts) {
        if (QString refused = m_store.write(QStringLiteral("accounts"), accounts); !refused.isEmpty())
            return refused;
        // Remembered only after a successful write; after a failure the bytes still differ, so the
        // next persist writes them again.
        m_savedAccounts = accountBytes;
    }
    if (billingBytes != m_savedBilling) {
        if (QString refused = m_store.write(QStringLiteral("billing"), billing); !refused.isEmpty())
            return refused;
        m_savedBilling = billingBytes;
    }
    return {};
}

void LocalCloudService::writeInformation()
{
    writeFile(
        m_options.stateDirectory.filePath(QStringLiteral("authority.pem")), m_authorityCertificate.toPem());
    QJsonObject origins {
        { QStringLiteral("HALVORANE_API_BASE_URL"), apiOrigin().toString() },
        { QStringLiteral("HALVORANE_REALTIME_BASE_URL"), realtimeOrigin().toString() },
    };
    // The feed's address and key are given out only when a key is loaded; without one, respond
    // answers the feed's paths with 404.
    if (m_updates.isEnabled()) {
        QUrl feed = apiOrigin();
        feed.setPath(EmulatedUpdateFeed::feedPath);
        origins.insert(QStringLiteral("VantroUpdateFeedURL"), feed.toString());
        origins.insert(
            QStringLiteral("VantroUpdatePublicEDKey"), QString::fromLatin1(m_updates.publicKeyBase64()));
    }
    writeFile(
        m_options.stateDirectory.filePath(QStringLiteral("Info.json")), QJsonDocument(origins).toJson());
    if (m_options.applicationInformationPath.isEmpty())
        return;
    QFile built(m_options.applicationInformationPath);
    if (!built.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + m_options.applicationInformationPath.toStdString());
    // The service's entries replace those of the same name and the rest stays. The merged copy
    // goes to the state directory, so the application's own file is left unchanged.
    QJsonObject information = QJsonDocument::fromJson(built.readAll()).object();
    for (auto it = origins.begin(); it != origins.end(); ++it)
        information.insert(it.key(), it.value());
    writeFile(m_options.stateDirectory.filePath(QStringLiteral("ApplicationInfo.json")),
        QJsonDocument(information).toJson());
}

void LocalCloudService::watchSockets()
{
    const int open = openSocketsOnPort(m_realtime->port());
    // Writing only on a change keeps an idle service from rewriting its status at every tick.
    if (open != m_openSockets) {
        m_openSockets = open;
        persist();
    }
}

// Gives a new session its dictation and its entry in the status. A session without a valid token
// is accepted too: its dictation answers "session.start" with AUTH_REQUIRED.
void LocalCloudService::acceptSession(LoopbackWebSocketSession* session)
{
    const QByteArray authorization = session->upgradeRequest().header("Authorization");
    const bool authorised
        = authorization.startsWith("Bearer ") && m_accounts.isValidAccessToken(authorization.mid(7));
    EmulatorFaultScript script;
    try {
        // Read once per session, so a script changed during a dictation applies from the next one.
        // A broken script closes the session before an entry or a recording exists.
        script = EmulatorFaultScript::read(m_options.faultScriptPath);
    } catch (const std::exception&) {
        session->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("broken fault script"));
        return;
    }
    // Numbered by a running counter, not by the list's size, which shrinks when dictationEnded
    // drops old entries and would give a name twice.
    const QString recording
        = m_options.stateDirectory.filePath(QStringLiteral("dictation-%1.pcm").arg(m_dictationsStarted++));
    // The session is the parent: the message handler finds the dictation as its direct child, and
    // it is deleted with the session.
    auto* dictation
        = new EmulatedDictation(session, authorised, std::move(script), m_recognizer, recording, session);
    m_dictations.append({ session, dictation, recording, {} });
    connect(dictation, &EmulatedDictation::transcriptSent, this, [this](const QString& text) {
        m_transcripts.append(text);
        if (m_transcripts.size() > keptFinished)
            m_transcripts.removeFirst();
        persist();
    });
    connect(dictation, &EmulatedDictation::changed, this, &LocalCloudService::persist);
    connect(dictation, &EmulatedDictation::audioArrived, this, [this] {
        ++m_dictationsWithAudio;
        persist();
    });
    // The dictation connected to the same signal in its constructor, so its recordings are closed
    // before this slot runs.
    connect(session, &LoopbackWebSocketSession::disconnected, this,
        [this, session] { dictationEnded(session); });
    // A session that dropped before the connect above sends no further signal, so its end is
    // handled here.
    if (!session->isConnected())
        dictationEnded(session);
    persist();
}

namespace {

// Used for live dictations at each status write and once more at the end, so both have the same
// shape.
QByteArray dictationRecord(const EmulatedDictation& dictation, bool connected)
{
    return QJsonDocument(QJsonObject {
                             { QStringLiteral("pcm"), dictation.recordingPath() },
                             { QStringLiteral("sent"), QJsonArray::fromStringList(dictation.sent()) },
                             { QStringLiteral("finalText"), dictation.finalText() },
                             { QStringLiteral("connected"), connected },
                         })
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Freezes the record of an ended dictation and drops the oldest ones beyond the limit. A record
// that is not empty marks an entry as ended, which is why a vanished dictation still gets "{}".
void LocalCloudService::dictationEnded(LoopbackWebSocketSession* session)
{
    const auto entry = std::find_if(m_dictations.begin(), m_dictations.end(),
        [session](const DictationEntry& candidate) { return candidate.session == session; });
    // Makes a second call for the same session harmless, so the end is counted once.
    if (entry == m_dictations.end() || !entry->record.isEmpty())
        return;
    // The record no longer changes: its text is kept from now on, so a rewrite of the status
    // costs about copying the file, and the session (which the server deletes) is let go.
    entry->record = entry->dictation ? dictationRecord(*entry->dictation, false) : QByteArray("{}");
    // With the pointer cleared, a later session at the same address cannot match this entry.
    entry->session = nullptr;
    ++m_endedDictations;
    // Goes from the front, so the dictation started first goes first, and steps over live ones.
    // With a limit of 2 and the entries ended, live, ended, ended, the first is dropped and the
    // live one stays.
    for (auto oldest = m_dictations.begin();
        m_endedDictations > keptFinished && oldest != m_dictations.end();) {
        if (oldest->record.isEmpty()) {
            ++oldest;
            continue;
        }
        // The recording goes with its entry, so a long run does not fill the state directory.
        QFile::remove(oldest->recordingPath);
        oldest = m_dictations.erase(oldest);
        --m_endedDictations;
    }
    persist();
}

// Builds status.json from the current values and returns why it could not be written, or empty.
QString LocalCloudService::writeStatus()
{
    // Counts the sessions the server regards as connected, while m_openSockets comes from the
    // kernel's table; the two can differ while a socket lingers.
    int open = 0;
    for (const LoopbackWebSocketSession* session : m_realtime->sessions())
        open += session->isConnected() ? 1 : 0;
    QList<QByteArray> records;
    records.reserve(m_dictations.size());
    qsizetype recordBytes = 0;
    for (const DictationEntry& entry : std::as_const(m_dictations)) {
        QByteArray record = entry.record;
        // Only live dictations are serialised anew; ended ones reuse their frozen text.
        if (record.isEmpty() && entry.dictation)
            record = dictationRecord(*entry.dictation, entry.session && entry.session->isConnected());
        if (record.isEmpty())
            continue;
        // The extra byte is for the comma, so the buffer reserved below does not have to grow.
        recordBytes += record.size() + 1;
        records.append(std::move(record));
    }
    QJsonObject requestCounts;
    for (auto it = m_requestCounts.cbegin(); it != m_requestCounts.cend(); ++it)
        requestCounts.insert(it.key(), it.value());
    const QJsonObject status {
        { QStringLiteral("openRealtimeConnections"), open },
        { QStringLiteral("openRealtimeSockets"), m_openSockets },
        { QStringLiteral("realtimeConnections"), m_realtime->sessionCount() },
        { QStringLiteral("transcripts"), QJsonArray::fromStringList(m_transcripts) },
        // Dictations that have begun to receive audio: the microphone is open.
        { QStringLiteral("dictationsWithAudio"), m_dictationsWithAudio },
        { QStringLiteral("requests"), QJsonArray::fromStringList(m_requestLog) },
        { QStringLiteral("requestCounts"), requestCounts },
        // For the suites' checks of where the application keeps it (this file lives
        // outside the application's HOME).
        { QStringLiteral("currentRefreshToken"), m_accounts.currentRefreshToken() },
        { QStringLiteral("orders"), m_billing.orders() },
        { QStringLiteral("diagnosticReports"), m_reports.reports() },
        { QStringLiteral("updateReleases"), m_updates.releases() },
    };
    // The records go in as the object's first member, written into one buffer.
    const QByteArray members = QJsonDocument(status).toJson(QJsonDocument::Compact);
    QByteArray text;
    text.reserve(members.size() + recordBytes + 16);
    // Splices text instead of parsing the frozen records again. Members of {"a":1} lose their
    // opening brace and follow the array, giving {"dictations":[],"a":1}. The comma after the
    // array is valid because the status object is never empty.
    text += "{\"dictations\":[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += ',';
        text += records.at(i);
    }
    text += "],";
    text += QByteArrayView(members).sliced(1);
    return replaceFile(m_options.stateDirectory.filePath(QStringLiteral("status.json")), text);
}

} // namespace vantro
