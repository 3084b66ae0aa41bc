#pragma once

#include <QObject>
#include <QString>

#include <chrono>

namespace vantro {

class SessionBusInstance;

// One running application per desktop session: the first process owns the session-bus name
// of the bundle identifier and answers "Show" by emitting showRequested(); a later process
// asks the owner to show its window instead of starting. Without a session bus every
// process runs on its own.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("com.halvorane.Vantro");
    static inline const QString objectPath = QStringLiteral("/com/halvorane/Vantro");
    // How long a later process waits for the owner to answer "Show". A running application
    // answers at once; one that does not within this is stopped or hung.
    static constexpr std::chrono::milliseconds showTimeout { 3000 };

    enum class Outcome {
        primary, // this process owns the name (or there is no session bus)
        forwarded, // another process owns it and was asked to show its window
        unresponsive, // another process owns it and did not answer: nothing was shown
    };

    explicit SingleInstance(QObject* parent = nullptr);
    // Owns the name, or asks its owner to show its window. An owner that has gone meanwhile
    // leaves the name to this process.
    Outcome claim();

    // Tells the user that Vantro is already running but did not answer: on stderr, and as a
    // desktop notification where the desktop shows them.
    static void reportUnresponsive();

Q_SIGNALS:
    void showRequested();

private:
    SessionBusInstance* m_bus;
};

} // namespace vantro
