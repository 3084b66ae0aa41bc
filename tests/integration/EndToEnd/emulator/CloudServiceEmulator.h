#pragma once

#include "EmulatedAccountService.h"
#include "SpeechRecognizer.h"

#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace vantro {

class EmulatedDictation;
class LoopbackHttpServer;
class LoopbackWebSocketServer;
class LoopbackWebSocketSession;
class TestCertificateAuthority;

// The loopback cloud service the end-to-end suites run the real application against: the
// HTTP API over TLS and the realtime dictation protocol over TLS WebSocket, both on
// 127.0.0.1 with certificates from a test authority made at start.
//
// In its state directory it writes, once listening:
//   authority.pem  the authority's certificate, for the client to trust
//   Info.json      the two origins, in the application's information-dictionary keys
// and, after every change, status.json: the open realtime connections (WebSocket sessions
// the service still holds) and the open TCP sockets on the realtime port (either end, so a
// client that never closed its side shows too), the number of realtime connections so far,
// one record per dictation (its audio file "dictation-N.pcm" in the state directory, what
// the service sent, its final text, whether it is still connected), every final transcript
// sent, every HTTP request as "METHOD path status", and the refresh token currently valid.
class CloudServiceEmulator : public QObject {
    Q_OBJECT
public:
    struct Options {
        QDir stateDirectory;
        QString faultScriptPath; // read afresh per request and per connection; may be empty
        QString verificationCode = QStringLiteral("246810");
        QString modelDirectory = SpeechRecognizer::defaultModelDirectory();
    };

    explicit CloudServiceEmulator(Options options, QObject* parent = nullptr);
    ~CloudServiceEmulator() override;

    // Throws std::runtime_error when a server cannot listen or a file cannot be written.
    void start();

    QUrl apiOrigin() const;
    QUrl realtimeOrigin() const;

private:
    void acceptSession(LoopbackWebSocketSession* session);
    void writeStatus();
    // Rewrites the status when the number of open sockets on the realtime port changed
    // (a socket ends without any event of the service's own when the client closes late).
    void watchSockets();

    Options m_options;
    std::unique_ptr<TestCertificateAuthority> m_authority;
    LoopbackHttpServer* m_http;
    LoopbackWebSocketServer* m_realtime;
    SpeechRecognizer m_recognizer;
    EmulatedAccountService m_accounts;
    QHash<LoopbackWebSocketSession*, EmulatedDictation*> m_dictations;
    QList<QPointer<EmulatedDictation>> m_dictationLog; // every dictation, in order
    QList<LoopbackWebSocketSession*> m_dictationSessions; // the same order
    int m_openSockets = 0;
    QStringList m_transcripts;
    // Dictations whose audio has begun to arrive.
    int m_dictationsWithAudio = 0;
    QStringList m_requestLog;
};

} // namespace vantro
