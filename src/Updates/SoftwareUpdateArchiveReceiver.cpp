/*
 * Drains a network reply piece by piece into the writer and decides when the transfer is over. The
 * reply's signals and the two timers lead to read() or stop(), and both finish in settleIfDone(),
 * which announces the end once. The first failure recorded stays, and it also ends the reading
 * loop.
 */
#include "Updates/SoftwareUpdateArchiveReceiver.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace vantro {

SoftwareUpdateArchiveReceiver::SoftwareUpdateArchiveReceiver(
    QNetworkReply* reply, PieceWriter write, Limits limits, std::function<void(qint64)> onProgress)
    : m_reply(reply)
    , m_write(std::move(write))
    , m_cap(limits.cap)
    , m_onProgress(std::move(onProgress))
{
    reply->setReadBufferSize(pieceSize);
    m_inactivity.setSingleShot(true);
    m_inactivity.setInterval(limits.inactivity);
    m_total.setSingleShot(true);
    m_total.setInterval(limits.total);
    connect(&m_inactivity, &QTimer::timeout, this, [this] { stop(SoftwareUpdateErrorCode::downloadFailed); });
    connect(&m_total, &QTimer::timeout, this, [this] { stop(SoftwareUpdateErrorCode::downloadFailed); });
    // An announced length can refuse the body early; one that announces none is still caught by
    // the running count in read().
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_cap && !isRedirect())
            stop(SoftwareUpdateErrorCode::downloadTooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, &SoftwareUpdateArchiveReceiver::read);
    // A completed TLS handshake is a sign of life, so the server's silence is counted afresh from
    // it.
    connect(reply, &QNetworkReply::encrypted, this, [this] { m_inactivity.start(); });
    connect(reply, &QObject::destroyed, this, [this] { stop(SoftwareUpdateErrorCode::downloadFailed); });
    connect(reply, &QNetworkReply::finished, this, [this] {
        m_replyEnded = true;
        read();
    });
    m_inactivity.start();
    m_total.start();
    // A reply that has already finished will not emit finished again, so its end is taken from its
    // state.
    m_replyEnded = reply->isFinished();
}

SoftwareUpdateArchiveReceiver::~SoftwareUpdateArchiveReceiver() = default;

bool SoftwareUpdateArchiveReceiver::isRedirect() const
{
    if (!m_reply)
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400;
}

bool SoftwareUpdateArchiveReceiver::isSettled() const
{
    // A failure settles even with bytes left unread; a normal end settles only once the buffer is
    // drained.
    return m_failure || (m_replyEnded && m_reply && m_reply->bytesAvailable() == 0);
}

void SoftwareUpdateArchiveReceiver::read()
{
    // A handler of the progress may end up here again; the loop below already reads on.
    if (m_reading)
        return;
    m_reading = true;
    m_inactivity.stop();
    while (!m_failure && m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(pieceSize);
        // A redirect's body is neither stored nor counted, but it is still read, because unread
        // bytes would keep isSettled() false.
        if (isRedirect())
            continue;
        // Tested before the write, so nothing past the cap is stored. With a cap of 100000, pieces
        // of 65536 and 34464 bytes reach it exactly and pass; one more byte is refused.
        if (m_written + piece.size() > m_cap) {
            stop(SoftwareUpdateErrorCode::downloadTooLarge);
            break;
        }
        if (!m_write(piece)) {
            stop(SoftwareUpdateErrorCode::downloadFailed);
            break;
        }
        m_written += piece.size();
        if (m_onProgress)
            m_onProgress(piece.size());
    }
    m_reading = false;
    // Waiting for the server again: its silence counts from here.
    if (!m_failure && !m_replyEnded)
        m_inactivity.start();
    settleIfDone();
}

void SoftwareUpdateArchiveReceiver::stop(SoftwareUpdateErrorCode code)
{
    if (m_failure)
        return;
    // Recorded before abort(), which can emit finished at once and re-enter read(): the loop there
    // then reads nothing more.
    m_failure = code;
    m_inactivity.stop();
    m_total.stop();
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
    settleIfDone();
}

void SoftwareUpdateArchiveReceiver::settleIfDone()
{
    if (m_settled || !isSettled())
        return;
    // Set before the signal, since an abort brings both read() and stop() here for the same end.
    m_settled = true;
    m_inactivity.stop();
    m_total.stop();
    Q_EMIT settled();
}

} // namespace vantro
