#pragma once

#include "EmulatedAccountService.h"
#include "EmulatedBillingService.h"
#include "EmulatedDiagnosticReports.h"
#include "EmulatedUpdateFeed.h"
#include "ServiceStateStore.h"
#include "SpeechRecognizer.h"

#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringList>

#include <memory>

class QTimer;

namespace vantro {

class EmulatedDictation;
class LoopbackHttpServer;
class LoopbackWebSocketServer;
class LoopbackWebSocketSession;
class ServiceControl;
class TestCertificateAuthority;

// The cloud service on this machine: every operation of the HTTP API over TLS (sign-in,
// account, usage, offer, orders, diagnostic reports) and the realtime dictation protocol
// over TLS WebSocket with a real recogniser, both on 127.0.0.1, and, when given a test key,
// the signed update feed (see EmulatedUpdateFeed). The end-to-end suites run
// the real application against it, and scripts/run's local trial lets a person use it.
//
// Its certificate comes from the files given (the trial's private authority, kept under
// the user's state folder) or, when none are given, from an authority made at start.
//
// In its state directory it writes, once listening:
//   authority.pem         the authority's certificate, for the client to trust
//   Info.json             the two origins, in the application's information-dictionary keys,
//                         and with an update key the feed's address and public key as well
//   ApplicationInfo.json  when asked for: a build's information dictionary with those origins
//   control.sock          the control socket (see ServiceControl)
// and, after every change, status.json: the open realtime connections (WebSocket sessions
// the service still holds) and the open TCP sockets on the realtime port (either end, so a
// client that never closed its side shows too), the number of realtime connections so far,
// one record per dictation (its audio file "dictation-N.pcm" in the state directory, what
// the service sent, its final text, whether it is still connected), the final transcripts
// sent, the HTTP requests as "METHOD path status" and how often each such line was seen, the
// refresh token currently valid, every order as the API writes it, every diagnostic report
// received (its file "report-N.json" holds the bytes that arrived) and every release
// published on the feed.
//
// It serves for as long as a person tries the application, so what grows with every
// connection is bounded: of the dictations whose connection has ended, the transcripts and
// the request lines only the most recent keptFinished are kept (an older dictation's record
// and audio file go), and a connection that does not finish its handshake or send its
// request in time is closed (LoopbackServiceLimits). A file that cannot be written (the
// process out of descriptors, a full disk) is logged and written again shortly; it never
// ends the service.
//
// The account with its sessions, the orders with the membership, the published releases and
// the two ports are kept in the state directory's "saved" folder (ServiceStateStore) after
// every change, and a service started on the same state directory takes them back (the ports
// where they are free): a person's trial keeps its sign-in, its membership and its releases
// across restarts, unless started afresh.
class LocalCloudService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QDir stateDirectory;
        QString faultScriptPath; // read afresh per request and per connection; may be empty
        QString verificationCode = QStringLiteral("246810");
        QString modelDirectory = SpeechRecognizer::defaultModelDirectory();
        // PEM files of the server's certificate chain (server first, then its authority)
        // and key; both empty: a fresh authority of its own.
        QString certificateChainPath;
        QString keyPath;
        // A build's information dictionary to write out again with the origins in it.
        QString applicationInformationPath;
        // PEM file of the Ed25519 key that signs the feed's releases (made when missing);
        // empty: no update feed.
        QString updateKeyPath;
        // Forget what an earlier service on the same state directory kept.
        bool fresh = false;
    };

    // What the status keeps of finished dictations, transcripts and requests.
    static constexpr qsizetype keptFinished = 100;

    explicit LocalCloudService(Options options, QObject* parent = nullptr);
    ~LocalCloudService() override;

    // Throws std::runtime_error when a server cannot listen or a file cannot be written.
    void start();

    QUrl apiOrigin() const;
    QUrl realtimeOrigin() const;

private:
    QSslConfiguration serverConfiguration();
    LoopbackHttpResponse respond(const LoopbackHttpRequest& request);
    QByteArray control(const QByteArray& command);
    void writeInformation();
    // Keeps the account and billing state when it changed since it was last kept. Why it could
    // not; empty when it did (or nothing changed).
    QString saveState();
    void acceptSession(LoopbackWebSocketSession* session);
    // Records a dictation whose connection ended and forgets the oldest ended ones beyond
    // keptFinished.
    void dictationEnded(LoopbackWebSocketSession* session);
    // Why status.json could not be written; empty when it was.
    QString writeStatus();
    // What an event changed goes to disk: the saved state, then the status. A failure is
    // logged and both are tried again shortly.
    void persist();
    void persistLater();
    // Rewrites the status when the number of open sockets on the realtime port changed
    // (a socket ends without any event of the service's own when the client closes late).
    void watchSockets();

    Options m_options;
    std::unique_ptr<TestCertificateAuthority> m_authority;
    LoopbackHttpServer* m_http;
    LoopbackWebSocketServer* m_realtime;
    SpeechRecognizer m_recognizer;
    EmulatedAccountService m_accounts;
    EmulatedBillingService m_billing;
    EmulatedDiagnosticReports m_reports;
    EmulatedUpdateFeed m_updates;
    ServiceStateStore m_store;
    QByteArray m_savedAccounts;
    QByteArray m_savedBilling;
    ServiceControl* m_control;
    QSslCertificate m_authorityCertificate;
    // The dictations the status shows, in order: every open one, and the most recent ended
    // ones, whose record no longer changes and is kept as status.json holds it.
    struct DictationEntry {
        QPointer<LoopbackWebSocketSession> session; // null once ended
        QPointer<EmulatedDictation> dictation;
        QString recordingPath;
        QByteArray record; // empty while connected
    };
    QList<DictationEntry> m_dictations;
    qsizetype m_endedDictations = 0; // of m_dictations
    int m_dictationsStarted = 0;
    int m_openSockets = 0;
    QStringList m_transcripts;
    // Dictations whose audio has begun to arrive.
    int m_dictationsWithAudio = 0;
    QStringList m_requestLog;
    QHash<QString, int> m_requestCounts;
    QTimer* m_persistAgain;
    bool m_persistFailing = false;
};

} // namespace vantro
