#pragma once

#include "Platform/Clipboard/ClipboardSelection.h"
#include "Platform/Clipboard/X11ClipboardConnection.h"
#include "Platform/Clipboard/X11SelectionServer.h"
#include "Support/Worker.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class X11AtomCache;
class X11ClipboardManagerHandOver;
class X11WindowProcessLookup;

// The X11 CLIPBOARD at the protocol level, over an X connection of its own
// (X11ClipboardConnection) on the main thread, which never waits for the X server: the
// connection is opened on a worker, and every question is sent and its answer taken up from
// the event loop. Reading runs on a worker within one bound; owning answers every request
// with the exact stored bytes (X11SelectionServer) and, for content served for a moment,
// notes when the client it is meant for has fetched it. The requestor of each fetch is told
// by its process (X11WindowProcessLookup); anyone else is served but does not count.
//
// A taking of the clipboard is stamped with the server's time: one asked ahead as a paste
// reads the clipboard or a recipient fetches the text, while it is fresh, else one asked
// then. It does nothing if someone took the clipboard at a later time, which the server's
// answer to whom it belongs tells; a taking stamped ahead is then tried once more with a
// time asked after that answer. Until the taking has gone out, a copy made by someone else
// (their SelectionClear) ends it unsent: a restore never replaces a copy it had not seen.
//
// Once the process ends nobody can answer for what it owns. When the application quits (and
// at destruction), if it holds the user's own content (never a paste's text), the content is
// handed to a running clipboard manager (SAVE_TARGETS), or, when none takes it, to the
// clipboard keeper (X11ClipboardKeeper), a small process of ours that serves it until
// another program takes the clipboard. A paste under way at that moment puts the user's
// copy back as the application quits (TransientPasteInserter); it is handed on as soon as
// it is back. The event loop has ended by then, so that hand-over serves the connection
// itself, within its bound.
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
    std::optional<quint32> ownerWindow() const override;
    int foreignFetches(qint64 serial) const override;

    // Asks a running clipboard manager to keep what we own; true once it has confirmed.
    // Serves the connection itself for at most `bound` (for the quit, when the event loop
    // has ended), answering the manager's requests meanwhile.
    bool handOver(std::chrono::milliseconds bound);

    // The keeper installed with the application: libexec/vantro beside the application's
    // bin directory, or the application's own directory in a build tree. Empty when neither
    // holds it.
    static QString installedKeeperProgram();

Q_SIGNALS:
    void stateChanged();

private:
    struct AskedTime {
        quint32 time = 0;
        std::chrono::steady_clock::time_point received;
    };

    // Runs `step` once the connection is open: at once, or from the event loop.
    void whenReady(std::function<void()> step);
    // Takes up the connection the worker opened.
    void opened(X11ClipboardConnection::Opening& opening);
    // The connection has broken, or could not be opened.
    bool broken() const;
    // The steps of a taking of ownership `serial`: the atoms of its targets, a time, then the
    // taking itself and the question whether it held.
    void take(qint64 serial);
    void stamp(qint64 serial, quint32 time, bool askedAhead);
    void checked(qint64 serial, quint32 owner, bool askedAhead);
    // Gives the clipboard up at the server with the `time` just asked, unless we have taken
    // it again meanwhile or someone else has.
    void giveUp(quint32 time);
    // Asks for the server's time ahead of a taking; the answer is kept while it is fresh.
    void askTimeAhead();
    std::optional<quint32> freshTimeAskedAhead();
    // Hands the user's own content on, if that is what the clipboard holds from us.
    void keepUserContent();
    void handle(const void* event);
    void cleared(const void* event);
    void lose();
    // Tells `answer` whether the requestor window belongs to one of the current delivery's
    // processes: at once when it is known, otherwise once the server has said.
    void whenRecipientKnown(quint32 requestor, std::function<void(bool recipient)> answer);
    // Notes a request of the current ownership answered for one of the delivery's processes.
    void noteLook(const void* request);
    void delivered(quint32 requestor);
    // Until `done()` holds of the current state, the ownership of `serial` ends (none for 0),
    // or `bound` passes; then whether `done()` holds.
    QCoro::Task<bool> waitFor(qint64 serial, std::chrono::milliseconds bound, std::function<bool()> done);
    void announce();

    QByteArray m_display;
    QString m_keeperProgram;
    std::unique_ptr<X11ClipboardConnection> m_connection;
    std::unique_ptr<X11AtomCache> m_atoms;
    std::unique_ptr<X11WindowProcessLookup> m_processes;
    std::unique_ptr<X11ClipboardManagerHandOver> m_manager;
    std::unique_ptr<X11SelectionServer> m_server;
    Worker m_worker;

    bool m_ready = false;
    std::vector<std::function<void()>> m_whenReady;
    quint32 m_clipboard = 0;
    // A time asked ahead and not answered yet; the last answer, not used yet.
    bool m_timeAskedAhead = false;
    std::optional<AskedTime> m_askedTime;

    ClipboardContents m_contents;
    std::optional<ClipboardDelivery> m_delivery;
    std::vector<X11SelectionServer::Value> m_values;
    bool m_owning = false;
    // The current ownership's taking has not gone out yet (its atoms or its time are awaited).
    bool m_takingPending = false;
    // The answer whether the last taking held is awaited.
    bool m_checkPending = false;
    // The server holds our window as the owner, as far as we have heard.
    bool m_held = false;
    // The application is quitting: the user's content is handed on as soon as we hold it.
    bool m_quitting = false;
    quint32 m_ownedSince = 0;
    // Given up here, and not yet at the server (its time is awaited).
    bool m_givingUp = false;
    // The time we gave the clipboard up with: the SelectionClear it brings is our own.
    std::optional<quint32> m_releasedAt;
    qint64 m_serial = 0;
    qint64 m_fetchedSerial = 0;
    // Fetches of the current ownership's delivery by processes outside it.
    int m_foreignFetches = 0;
    // The last ownership one of whose recipients has asked something of it.
    qint64 m_noticedSerial = 0;
    // Cleared at destruction, so that a fetched() wait still pending ends with false
    // instead of waiting forever on a gone object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantro
