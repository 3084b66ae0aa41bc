#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QVariant>

namespace vantro::test {

// The desktop portal's settings interface as another process on the test's session bus: a
// connection of its own, the portal's name and object, and the settings the test gives it.
// Read answers as the portals of the time do (the value wrapped in one more variant), and
// with the portal's NotFound error for a setting it does not carry.
class FakeSettingsPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");

    FakeSettingsPortal();
    ~FakeSettingsPortal() override;

    // Takes the portal's name and object; false when the bus refuses either.
    bool start();
    // Changes a setting and announces it with SettingChanged, as the portal does when the user
    // changes it.
    bool announce(const QString& settingNamespace, const QString& key, const QVariant& value);

    QMap<QPair<QString, QString>, QVariant> settings;
    // Read calls answered so far.
    int reads = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString& settingNamespace, const QString& key);

private:
    QDBusConnection m_bus;
};

} // namespace vantro::test
