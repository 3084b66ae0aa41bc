#pragma once

#include <QObject>
#include <QString>

namespace vantro {

// One running application per desktop session: the first process owns the session-bus name
// of the bundle identifier and answers "Show" by emitting showRequested(); a later process
// asks the owner to show its window instead of starting. Without a session bus every
// process runs on its own.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halvorane.Vantro.Application")

public:
    static inline const QString serviceName = QStringLiteral("com.halvorane.Vantro");
    static inline const QString objectPath = QStringLiteral("/com/halvorane/Vantro");

    enum class Outcome {
        primary, // this process owns the name (or there is no session bus)
        forwarded, // another process owns it and was asked to show its window
    };

    explicit SingleInstance(QObject* parent = nullptr);
    Outcome claim();

public Q_SLOTS:
    Q_SCRIPTABLE void Show();

Q_SIGNALS:
    void showRequested();
};

} // namespace vantro
