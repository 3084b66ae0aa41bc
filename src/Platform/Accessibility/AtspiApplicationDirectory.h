#pragma once

#include "Platform/Accessibility/AtspiBus.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vantro {

// Which applications are on the accessibility bus, and which process serves each.
//
// The registry's list of applications is kept between look-ups: the registry announces every
// application that joins or leaves, and the bus every connection that closes; a process the
// kept list has no application for makes it read the list again, so an application that
// registered a moment ago is still found. A unique bus name belongs to one connection for the
// bus's whole life and is never given to another, so its process is asked once. A registry that
// let a read pass is left alone for `registryPause`: one that stopped costs a capture one short
// wait, not its whole bound. Used on the bus's thread.
class AtspiApplicationDirectory final : public QObject {
    Q_OBJECT

public:
    // How long a read of the registry's list of applications may take, and how long a registry
    // that let it pass is left alone.
    static constexpr std::chrono::milliseconds registryAnswerBound { 60 };
    static constexpr std::chrono::milliseconds registryPause { 1000 };

    // An application that joined the registry; a connection that closed.
    using Joined = std::function<void(const QString& application)>;
    using Closed = std::function<void(const QString& busName)>;

    AtspiApplicationDirectory(AtspiBus& bus, Joined joined, Closed closed, QObject* parent = nullptr);

    // A new bus: nothing known of the last one holds (its unique names are given out again).
    void reset();
    // Follows the registry's and the bus's announcements on the bus now connected, once per
    // connection. Without them the list is read on every look-up.
    void watch();

    // The registry's applications served by `process`; the list is read again when the kept one
    // has none.
    QStringList applicationsOf(qint32 process);
    // Calls `found` with each application of `process` as the registry and the bus answer,
    // without waiting for them.
    void applicationsOfLater(qint32 process, std::function<void(const QString& application)> found);
    // The bus names of the registry's applications, read from the registry unless kept.
    std::optional<QStringList> registryApplications(bool reread);
    std::optional<qint32> busProcess(const QString& busName);
    // Whether `busName` is known to be served by this process.
    bool isOurs(const QString& busName) const;
    // What a question answered elsewhere learnt: `busName` is served by `process`.
    void noteProcess(const QString& busName, qint32 process);
    // A connection that closed: nothing kept about it can be of use.
    void forget(const QString& busName);

    // Reads of the registry not made because it was silent a moment ago.
    int unanswered() const { return m_registryUnanswered; }
    // For tests: how many times the list was read, and the bus names it holds now.
    int listReads() const { return m_listReads; }
    QStringList kept() const { return m_applications.value_or(QStringList {}); }

private Q_SLOTS:
    void onApplicationsChanged(const QDBusMessage& message);
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    // Sends `request` and calls `answered` with its reply once there is one; nothing when it
    // failed or was refused.
    void answerLater(const AtspiBus::Request& request, std::function<void(const QDBusMessage&)> answered);

    AtspiBus& m_bus;
    Joined m_joined;
    Closed m_closed;
    QHash<QString, qint32> m_busProcesses; // unique bus name → its process
    // The registry's applications while no change has been announced.
    std::optional<QStringList> m_applications;
    bool m_keepApplications = true;
    bool m_watching = false;
    int m_listReads = 0;
    QDeadlineTimer m_registrySilent; // expired unless the registry let a read pass a moment ago
    int m_registryUnanswered = 0;
};

} // namespace vantro
