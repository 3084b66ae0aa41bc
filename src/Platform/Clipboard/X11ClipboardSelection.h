#pragma once

#include "Platform/Clipboard/ClipboardSelection.h"
#include "Support/Worker.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <chrono>
#include <deque>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace vantro {

// The X11 CLIPBOARD at the protocol level, over an X connection of its own: reading runs on
// a worker within one bound; owning answers every request from the main thread with the
// exact stored bytes (large values incrementally) and notes each fetch of a delivery target.
//
// Once the process ends nobody can answer for what it owns. At destruction, if it still
// holds content and a clipboard manager runs, the content is handed to the manager
// (SAVE_TARGETS); otherwise it is gone with us, which is why content is owned only for as
// long as a paste needs it.
class X11ClipboardSelection final : public QObject, public ClipboardSelection {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds readBound { 500 };
    static constexpr std::chrono::milliseconds handOverBound { 1500 };

    X11ClipboardSelection();
    ~X11ClipboardSelection() override;

    QCoro::Task<std::optional<ClipboardContents>> read() override;
    std::optional<qint64> own(ClipboardContents contents, QSet<QByteArray> deliveryTargets = {}) override;
    bool owns(qint64 serial) override;
    QCoro::Task<bool> fetched(qint64 serial, std::chrono::milliseconds bound) override;
    void release(qint64 serial) override;

    // Asks a running clipboard manager to keep what we own; true once it has confirmed.
    // Waits at most `bound`, answering the manager's requests meanwhile.
    bool handOver(std::chrono::milliseconds bound);

Q_SIGNALS:
    void stateChanged();

private:
    struct Transfer;

    void drain();
    // `event` is an xcb event; its types stay out of this header.
    void handle(const void* event);
    void answer(const void* request);
    bool convert(quint32 requestor, quint32 target, quint32 property);
    void continueTransfer(quint32 window, quint32 property);
    void lose();
    quint32 atom(const QByteArray& name);
    QByteArray atomName(quint32 atom);
    quint32 serverTime();

    xcb_connection_t* m_connection = nullptr;
    QByteArray m_display;
    quint32 m_window = 0;
    QSocketNotifier* m_notifier = nullptr;
    QHash<QByteArray, quint32> m_atoms;
    QHash<quint32, QByteArray> m_names;
    // Events read while waiting for the server's time, handled on the next drain.
    std::deque<void*> m_queued;
    Worker m_worker;

    ClipboardContents m_contents;
    QSet<QByteArray> m_deliveryTargets;
    bool m_owning = false;
    quint32 m_ownedSince = 0;
    qint64 m_serial = 0;
    qint64 m_fetchedSerial = 0;
    std::optional<bool> m_handOverConfirmed;
    std::unique_ptr<QHash<quint64, Transfer>> m_transfers;
    // Cleared at destruction, so that a fetched() wait still pending ends with false
    // instead of waiting forever on a gone object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantro
