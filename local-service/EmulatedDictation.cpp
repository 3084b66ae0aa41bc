#include "EmulatedDictation.h"

#include "SpeechRecognizer.h"
#include "support/LoopbackWebSocketMessage.h"
#include "support/LoopbackWebSocketSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>

namespace vantro {
namespace {

constexpr qint64 oneSecondOfAudio = 16000 * 2;

QString encode(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject typed(const char* type)
{
    return { { QStringLiteral("type"), QLatin1String(type) } };
}

} // namespace

EmulatedDictation::EmulatedDictation(LoopbackWebSocketSession* session, bool authorised,
    EmulatorFaultScript script, SpeechRecognizer& recognizer, const QString& recordingPath, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_authorised(authorised)
    , m_script(std::move(script))
    , m_recognizer(recognizer)
    , m_recordingPath(recordingPath)
    , m_record(recordingPath)
{
    // An empty file from the start: a dictation that never streamed shows as no audio.
    if (!m_record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("cannot record the dictation's audio to %s", qPrintable(recordingPath));
    if (!m_script.recordPcm.isEmpty()) {
        m_scriptRecord.setFileName(m_script.recordPcm);
        if (!m_scriptRecord.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qWarning("cannot record the dictation's audio to %s", qPrintable(m_script.recordPcm));
    }
    // The recordings end with the connection, however it ends (closed, dropped, refused for
    // want of a token): the dictation's record outlives it, and a service that serves any
    // number of connections must not hold a file open for each.
    connect(session, &LoopbackWebSocketSession::disconnected, this, &EmulatedDictation::endRecordings);
    if (!session->isConnected())
        endRecordings();
}

void EmulatedDictation::endRecordings()
{
    m_record.close();
    m_scriptRecord.close();
}

void EmulatedDictation::receive(const LoopbackWebSocketMessage& message)
{
    if (!message.isText()) {
        if (!m_started)
            return;
        for (QFile* record : { &m_record, &m_scriptRecord }) {
            if (record->isOpen()) {
                record->write(message.data);
                record->flush();
            }
        }
        if (m_audio.isEmpty() && !message.data.isEmpty())
            Q_EMIT audioArrived();
        m_audio.append(message.data);
        if (m_audio.size() >= oneSecondOfAudio)
            sendPartialOnce();
        return;
    }
    const QJsonObject control = QJsonDocument::fromJson(message.text.toUtf8()).object();
    const QString type = control.value(QStringLiteral("type")).toString();
    if (type == u"session.start")
        start(control.value(QStringLiteral("mode")).toString());
    else if (type == u"session.finish")
        finish();
    // "session.cancel": the client closes the connection itself.
}

void EmulatedDictation::start(const QString& mode)
{
    m_mode = mode;
    if (!m_authorised) {
        QJsonObject failed = typed("session.failed");
        failed.insert(QStringLiteral("code"), QStringLiteral("AUTH_REQUIRED"));
        send(encode(failed)) && send(encode(typed("session.ended")));
        return;
    }
    QTimer::singleShot(m_script.handshakeDelay, this, [this] {
        QJsonObject started = typed("session.started");
        started.insert(QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        m_started = send(encode(started));
    });
}

void EmulatedDictation::sendPartialOnce()
{
    if (m_partialSent)
        return;
    m_partialSent = true;
    const QString text = recognised();
    // Heard nothing it could write: a transcript is never empty, and none is made up.
    if (text.isEmpty())
        return;
    QJsonObject partial = typed("transcript.partial");
    partial.insert(QStringLiteral("text"), text);
    send(encode(partial));
}

void EmulatedDictation::finish()
{
    if (!m_started || m_finishing)
        return;
    m_finishing = true;
    if (m_script.finalDelay.count() > 0)
        QTimer::singleShot(m_script.finalDelay, this, &EmulatedDictation::answerFinish);
    else
        answerFinish();
}

void EmulatedDictation::answerFinish()
{
    sendPartialOnce();
    const QString text = recognised();
    if (m_script.failureCode || text.isEmpty()) {
        // Nothing recognised (silence) is the service's failure too: a final transcript is
        // never empty, and a session that ends must end with a final or a failure. The
        // protocol has no code for "no speech"; the application knows silence before the
        // service does (its capture expects a voice) and never asks for this answer then.
        QJsonObject failed = typed("session.failed");
        failed.insert(
            QStringLiteral("code"), m_script.failureCode.value_or(QStringLiteral("UPSTREAM_UNAVAILABLE")));
        send(encode(failed)) && send(encode(typed("session.ended")));
        return;
    }
    QJsonObject final = typed("transcript.final");
    final.insert(QStringLiteral("text"), text);
    if (m_mode == u"smart") {
        if (!send(encode(typed("transcript.organizing"))))
            return;
        final.insert(QStringLiteral("resultMode"), QStringLiteral("smart"));
    } else if (m_mode == u"verbatim") {
        final.insert(QStringLiteral("resultMode"), QStringLiteral("verbatim"));
    }
    if (!send(encode(final)))
        return;
    m_finalText = text;
    Q_EMIT transcriptSent(text);
    send(encode(typed("session.ended")));
}

QString EmulatedDictation::recognised() const
{
    return m_script.transcript ? *m_script.transcript : m_recognizer.recognise(m_audio);
}

bool EmulatedDictation::send(const QString& json)
{
    if (m_silent || !m_session || !m_session->isConnected())
        return false;
    const int index = m_sent++;
    if (m_script.closeAtMessage == index) {
        m_silent = true;
        m_sentLog.append(QStringLiteral("close"));
        Q_EMIT changed();
        m_session->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("injected close"));
        return false;
    }
    if (m_script.malformedAtMessage == index) {
        m_silent = true;
        m_sentLog.append(QStringLiteral("malformed"));
        Q_EMIT changed();
        m_session->sendText(QStringLiteral("{\"type\":"));
        return false;
    }
    m_session->sendText(json);
    m_sentLog.append(
        QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("type")).toString());
    Q_EMIT changed();
    return true;
}

} // namespace vantro
