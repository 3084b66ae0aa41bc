#pragma once

#include <QObject>
#include <QString>

#include <chrono>

namespace vantro {

// One process per desktop session over the session bus: the first process owns the bus name
// and answers "Show" on its object by emitting showRequested(); a later process asks the owner
// to show its window instead of starting. Without a session bus every process is the first.
class SessionBusInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halvorane.Vantro.Application")

public:
    static inline const QString interfaceName = QStringLiteral("com.halvorane.Vantro.Application");

    enum class Claim {
        owned, // this process owns the name (or there is no session bus)
        forwarded, // another process owns it and answered "Show"
        unresponsive, // another process owns it and did not answer
    };

    SessionBusInstance(QString serviceName, QString objectPath, std::chrono::milliseconds showTimeout,
        QObject* parent = nullptr);

    // Owns the name, or asks its owner to show its window, waiting at most the show timeout for
    // the answer. An owner that has gone meanwhile leaves the name to this process.
    Claim claim();

public Q_SLOTS:
    Q_SCRIPTABLE void Show();

Q_SIGNALS:
    void showRequested();

private:
    bool registerName();

    QString m_serviceName;
    QString m_objectPath;
    std::chrono::milliseconds m_showTimeout;
};

} // namespace vantro
