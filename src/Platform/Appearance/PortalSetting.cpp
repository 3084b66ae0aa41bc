/*
 * Keeps the latest value of one portal setting, fed from two sides: the answer to a single
 * asynchronous Read and the SettingChanged signal. Both end in update(), which strips the
 * wrapping, stores the value and emits changed() only if it differs. Without a bus connection
 * neither is set up and the value stays invalid.
 */
#include "Platform/Appearance/PortalSetting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace vantro {

namespace {

Q_LOGGING_CATEGORY(appearanceLog, "vantro.appearance")

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
constexpr int readTimeoutMilliseconds = 2000;

} // namespace

PortalSetting::PortalSetting(QDBusConnection bus, QString settingNamespace, QString key, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_namespace(std::move(settingNamespace))
    , m_key(std::move(key))
{
    if (!m_bus.isConnected())
        return;
    // QtDBus matches a signal to a slot through the meta-types of the slot's arguments, and
    // refuses the connection when one is unknown: QDBusVariant is not registered by itself
    // before its first use.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the read is sent, so that a change made while the read is under way is not
    // missed.
    m_followsChanges = m_bus.connect(portalService, portalPath, settingsInterface,
        QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!m_followsChanges)
        qCWarning(appearanceLog) << "the desktop's setting" << m_namespace << m_key << "cannot be followed";

    QDBusMessage read = QDBusMessage::createMethodCall(
        portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << m_namespace << m_key;
    // The call does not block; the watcher is a child of this object, so it goes with it if the
    // answer has not come by then.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, readTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError() || m_heardChange)
            return;
        update(reply.value().variant());
    });
}

QVariant PortalSetting::unwrapped(QVariant value)
{
    // Peels off at most three layers, so the loop is bounded whatever the sender nested. A number
    // inside two QDBusVariants comes out after two rounds; a plain value passes through untouched.
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

void PortalSetting::onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    // The signal carries changes to every setting of the portal, so those for other keys are
    // dropped here.
    if (settingNamespace != m_namespace || key != m_key)
        return;
    m_heardChange = true;
    update(value.variant());
}

void PortalSetting::update(const QVariant& value)
{
    QVariant plain = unwrapped(value);
    // The types are compared as well because QVariant can find values of different numeric types
    // equal, such as an int 1 and a uint 1.
    if (plain.userType() == m_value.userType() && plain == m_value)
        return;
    m_value = std::move(plain);
    Q_EMIT changed();
}

} // namespace vantro
