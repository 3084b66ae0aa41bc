#pragma once

#include "Updates/SoftwareUpdateErrorCode.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace vantro {

// The body of one archive response, stored piece by piece as it arrives and refused as soon as
// it passes its cap. It lives on the thread that stores the pieces (the updater's worker, in an
// event loop of its own there), so the main thread carries none of the archive's bytes.
//
// A piece is stored before the next one is read, and the reply reads no further ahead than one
// piece: while the disk is slow the transport holds the server back, so memory stays at a few
// pieces however fast the server sends. The inactivity bound is the server's silence: it is off
// while a piece is stored and runs again from the end of that piece's handling, since writing to
// a busy disk can take longer than the bound itself.
class SoftwareUpdateArchiveReceiver final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 pieceSize = 64 * 1024;

    // Stores one piece, in the order the pieces arrived; false when it could not be stored.
    using PieceWriter = std::function<bool(const QByteArray& piece)>;

    struct Limits {
        qint64 cap = 0;
        std::chrono::milliseconds inactivity;
        std::chrono::milliseconds total;
    };

    // `onProgress` hears of every piece stored, with its size, on this object's thread.
    SoftwareUpdateArchiveReceiver(
        QNetworkReply* reply, PieceWriter write, Limits limits, std::function<void(qint64)> onProgress);
    ~SoftwareUpdateArchiveReceiver() override;

    std::optional<SoftwareUpdateErrorCode> failure() const { return m_failure; }
    // The bytes stored.
    qint64 written() const { return m_written; }
    bool isRedirect() const;
    // The reply has ended and every piece of it has been stored, or the body was refused, the
    // transfer stopped or the reply deleted.
    bool isSettled() const;

    // Ends the transfer (a failure of downloadFailed); the caller knows why.
    void stop() { stop(SoftwareUpdateErrorCode::downloadFailed); }

Q_SIGNALS:
    // Once, when it becomes settled.
    void settled();

private:
    void read();
    void stop(SoftwareUpdateErrorCode code);
    void settleIfDone();

    // Null once the reply is gone.
    QPointer<QNetworkReply> m_reply;
    PieceWriter m_write;
    qint64 m_cap;
    std::function<void(qint64)> m_onProgress;
    QTimer m_inactivity;
    QTimer m_total;
    qint64 m_written = 0;
    bool m_replyEnded = false;
    bool m_reading = false;
    bool m_settled = false;
    std::optional<SoftwareUpdateErrorCode> m_failure;
};

} // namespace vantro
