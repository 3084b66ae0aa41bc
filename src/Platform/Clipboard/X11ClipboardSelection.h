#pragma once

#include "Platform/Clipboard/ClipboardSelection.h"
#include "Support/Worker.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace vantro {

class X11SelectionServer;

// The X11 CLIPBOARD at the protocol level, over an X connection of its own: reading runs on
// a worker within one bound; owning answers every request from the main thread with the
// exact stored bytes (X11SelectionServer) and, for content served for a moment, notes when
// the client it is meant for has fetched it. The requestor of each fetch is told by its
// process (X11WindowProcess); anyone else is served but does not count.
//
// Once the process ends nobody can answer for what it owns. When the application quits (and
// at destruction), if it holds the user's own content (never a paste's text), the content is
// handed to a running clipboard manager (SAVE_TARGETS), or, when none takes it, to the
// clipboard keeper (X11ClipboardKeeper), a small process of ours that serves it until
// another program takes the clipboard. A paste under way at that moment puts the user's
// copy back as the application quits (TransientPasteInserter); it is handed on as soon as
// it is back.
class X11ClipboardSelection final : public QObject, public ClipboardSelection {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds readBound { 500 };
    // At the quit, the window already gone: a clipboard manager's confirmation, then the
    // keeper's. A keeper started on a starved machine took up to 1.5 s to take the clipboard,
    // so it gets twice that; both together stay within the application's teardown deadline.
    static constexpr std::chrono::milliseconds handOverBound { 1500 };
    static constexpr std::chrono::milliseconds keeperBound { 3000 };
    // How long a server time asked for ahead stays good for taking the clipboard.
    static constexpr std::chrono::milliseconds askedTimeFreshness { 1000 };

    // `keeperProgram`: the clipboard keeper's executable; none disables the keeper.
    explicit X11ClipboardSelection(QString keeperProgram = installedKeeperProgram());
    ~X11ClipboardSelection() override;

    QCoro::Task<std::optional<ClipboardContents>> read() override;
    std::optional<qint64> own(
        ClipboardContents contents, std::optional<ClipboardDelivery> delivery = std::nullopt) override;
    bool owns(qint64 serial) override;
    QCoro::Task<bool> noticed(qint64 serial, std::chrono::milliseconds bound) override;
    QCoro::Task<bool> fetched(qint64 serial, std::chrono::milliseconds bound) override;
    void release(qint64 serial) override;

    // Asks a running clipboard manager to keep what we own; true once it has confirmed.
    // Waits at most `bound`, answering the manager's requests meanwhile.
    bool handOver(std::chrono::milliseconds bound);

    // The keeper installed with the application: libexec/vantro beside the application's
    // bin directory, or the application's own directory in a build tree. Empty when neither
    // holds it.
    static QString installedKeeperProgram();

Q_SIGNALS:
    void stateChanged();

private:
    void drain();
    // Reads the answer about a taking of the clipboard stamped ahead, if it has come (or
    // `waiting` for it); takes the clipboard once more if that taking did nothing.
    void checkTaking(bool waiting = false);
    // Hands the user's own content on, if that is what the clipboard holds from us.
    void keepUserContent();
    // `event` is an xcb event; its types stay out of this header.
    void handle(const void* event);
    void lose();
    bool countsAsDelivery(quint32 requestor);
    // Whether the requestor window belongs to one of the delivery's processes.
    bool isRecipient(quint32 requestor);
    // Notes a request of the current ownership answered for one of the delivery's processes.
    void noteLook(const void* request);
    // Until `done()` holds of the current state, the ownership of `serial` ends, or `bound`
    // passes; then whether `done()` holds.
    QCoro::Task<bool> waitFor(qint64 serial, std::chrono::milliseconds bound, std::function<bool()> done);
    void delivered();
    // The atoms of `names`, asked together; cached, within a bound.
    QList<quint32> atoms(const QList<QByteArray>& names);
    // The server's time now, for stamping a change of owner: one asked for ahead if it is
    // still fresh (`askedAhead` then says so), otherwise asked and waited for.
    quint32 serverTime(bool* askedAhead = nullptr);
    // Asks for the server's time without waiting; the answer comes as an event.
    void askServerTime();
    // Takes the server's time from a PropertyNotify `event` if it answers askServerTime().
    bool tookServerTime(const void* event);
    X11SelectionServer& server();

    xcb_connection_t* m_connection = nullptr;
    QByteArray m_display;
    QString m_keeperProgram;
    quint32 m_window = 0;
    quint32 m_clipboard = 0;
    quint32 m_clipboardManager = 0;
    quint32 m_saveTargets = 0;
    quint32 m_saveProperty = 0;
    quint32 m_stamp = 0;
    // A time asked for and not yet answered; the last answer, not yet used.
    bool m_timeAsked = false;
    struct AskedTime {
        quint32 time = 0;
        std::chrono::steady_clock::time_point received;
    };
    std::optional<AskedTime> m_askedTime;
    // The question whether a taking stamped ahead held, and the serial of that ownership.
    struct TakingCheck {
        unsigned int sequence = 0;
        qint64 serial = 0;
    };
    std::optional<TakingCheck> m_takingCheck;
    QSocketNotifier* m_notifier = nullptr;
    QHash<QByteArray, quint32> m_atoms;
    // Events read while waiting for the server's time, handled on the next drain.
    std::deque<void*> m_queued;
    Worker m_worker;
    std::unique_ptr<X11SelectionServer> m_server;

    ClipboardContents m_contents;
    std::optional<ClipboardDelivery> m_delivery;
    // The process of each requestor window asked about during this ownership.
    QHash<quint32, std::optional<qint32>> m_requestors;
    bool m_owning = false;
    // The application is quitting: the user's content is handed on as soon as we hold it.
    bool m_quitting = false;
    quint32 m_ownedSince = 0;
    qint64 m_serial = 0;
    qint64 m_fetchedSerial = 0;
    // The last ownership one of whose recipients has asked something of it.
    qint64 m_noticedSerial = 0;
    std::optional<bool> m_handOverConfirmed;
    // Cleared at destruction, so that a fetched() wait still pending ends with false
    // instead of waiting forever on a gone object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantro
