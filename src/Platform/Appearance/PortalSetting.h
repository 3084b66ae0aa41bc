#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace vantro {

// One setting of the desktop portal's settings interface (org.freedesktop.portal.Settings on
// the session bus), read once, asynchronously, when made, and followed through the portal's
// SettingChanged signal. Until the portal answers, and where no portal exists, the value is
// invalid. A portal that starts later is followed from its first change on.
class PortalSetting final : public QObject {
    Q_OBJECT

public:
    PortalSetting(QDBusConnection bus, QString settingNamespace, QString key, QObject* parent = nullptr);

    // The value as last heard, unwrapped from the variants the portal puts around it.
    const QVariant& value() const { return m_value; }
    // Whether the portal's changes reach this object (the signal could be subscribed to).
    bool followsChanges() const { return m_followsChanges; }

    // `value` without the variants (QDBusVariant) around it: Read answers a value that older
    // portals wrap once more.
    static QVariant unwrapped(QVariant value);

Q_SIGNALS:
    // Emitted after the value changed.
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void update(const QVariant& value);

    QDBusConnection m_bus;
    QString m_namespace;
    QString m_key;
    QVariant m_value;
    bool m_followsChanges = false;
    // A change heard before the first read answers is newer than that answer.
    bool m_heardChange = false;
};

} // namespace vantro
