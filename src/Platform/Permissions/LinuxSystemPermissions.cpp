/*
 * Finds out whether the microphone, the accessibility bus and a shortcut can be used on this
 * desktop, and opens the matching settings panel. The class reaches the system through the
 * functions in Readers, and an empty one makes its question come out negative or its request do
 * nothing. Audio lookups and engine creation run as jobs on the audio worker under one stop token,
 * while the bus is asked with awaited D-Bus calls. The microphone answer comes from really opening
 * the default source, and is remembered by that source's name.
 */
#include "Platform/Permissions/LinuxSystemPermissions.h"

#include "Platform/Audio/DefaultAudioSourceMonitor.h"
#include "Platform/Audio/PulseAudioInputEngine.h"
#include "Platform/Keyboard/EvdevFunctionKeyEventTap.h"
#include "Platform/X11/X11Connection.h"
#include "Support/Worker.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QtGui/qguiapplication_platform.h>

#include <QCoro/QCoroDBusPendingCall>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace vantro {
namespace {

Q_LOGGING_CATEGORY(permissionsLog, "com.halvorane.macos.permissions")

const QString a11yService = QStringLiteral("org.a11y.Bus");
const QString a11yPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
// A bus that does not answer within this is treated as absent; the refresh runs often.
constexpr int busTimeoutMs = 1000;

// Two questions in turn: whether the service hands out an address for the accessibility bus, then
// whether its IsEnabled property is set. No session bus, an error, a timeout or an empty address
// all read as false.
QCoro::Task<bool> sessionAccessibilityBusEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    const QDBusMessage addressCall
        = QDBusMessage::createMethodCall(a11yService, a11yPath, a11yService, QStringLiteral("GetAddress"));
    QDBusPendingCall addressPending = bus.asyncCall(addressCall, busTimeoutMs);
    co_await addressPending;
    // Built after the await, when the call has finished, so reading the value does not block the
    // thread.
    const QDBusPendingReply<QString> address = addressPending;
    if (address.isError() || address.value().isEmpty())
        co_return false;

    QDBusMessage enabledCall
        = QDBusMessage::createMethodCall(a11yService, a11yPath, propertiesInterface, QStringLiteral("Get"));
    enabledCall << statusInterface << QStringLiteral("IsEnabled");
    QDBusPendingCall enabledPending = bus.asyncCall(enabledCall, busTimeoutMs);
    co_await enabledPending;
    const QDBusPendingReply<QDBusVariant> enabled = enabledPending;
    co_return !enabled.isError() && enabled.value().variant().toBool();
}

QCoro::Task<> enableSessionAccessibilityBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return;
    QDBusMessage call
        = QDBusMessage::createMethodCall(a11yService, a11yPath, propertiesInterface, QStringLiteral("Set"));
    // The Set method of the properties interface takes its value as a D-Bus variant; a bare bool
    // would give the message a different signature.
    call << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    QDBusPendingCall pending = bus.asyncCall(call, busTimeoutMs);
    co_await pending;
    if (pending.isError())
        qCInfo(permissionsLog, "the accessibility bus did not take IsEnabled");
}

} // namespace

// Without an audio server the engine factory stays empty, and tryOpen() then reports false without
// queueing a job. The worker is left unset here, for the constructor to supply.
LinuxSystemPermissions::Readers LinuxSystemPermissions::systemReaders(
    std::shared_ptr<PulseAudioConnection> audioServer,
    std::shared_ptr<const DefaultAudioSourceMonitor> audioSources)
{
    Readers readers;
    readers.audioSources = std::move(audioSources);
    if (audioServer)
        readers.audioEngines = PulseAudioInputEngine::factory(std::move(audioServer));
    readers.x11WithXTest = &applicationX11HasXTest;
    readers.functionKeyReadable = [] {
        // Only asks; a tap that is never started opens nothing beyond the probe.
        EvdevFunctionKeyEventTap probe;
        return probe.canReadFunctionKey();
    };
    readers.accessibilityBusEnabled = &sessionAccessibilityBusEnabled;
    readers.enableAccessibilityBus = &enableSessionAccessibilityBus;
    readers.findExecutable = [](const QString& program) { return QStandardPaths::findExecutable(program); };
    readers.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return readers;
}

// A worker passed in is kept; otherwise one is made, so the audio reads can use it without a null
// check.
LinuxSystemPermissions::LinuxSystemPermissions(Readers readers)
    : m_readers(std::move(readers))
{
    if (!m_readers.audioWorker)
        m_readers.audioWorker = std::make_shared<Worker>(QStringLiteral("vantro-permissions"));
}

LinuxSystemPermissions::~LinuxSystemPermissions()
{
    stopReads();
}

// Both kinds of worker job take their token from m_lifetime, so this one request reaches the
// source lookup and the engine creation alike. The start of an engine is not given the token.
void LinuxSystemPermissions::stopReads()
{
    m_lifetime.request_stop();
}

QCoro::Task<std::optional<QString>> LinuxSystemPermissions::defaultSourceName()
{
    // The job captures this copy, which keeps the monitor alive while the worker uses it.
    const std::shared_ptr<const DefaultAudioSourceMonitor> sources = m_readers.audioSources;
    if (!sources)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> read = m_readers.audioWorker->run<std::optional<QString>>(
        [sources]() -> std::optional<QString> {
            const std::optional<DefaultAudioSource> source = sources->currentDefaultSource();
            return source ? std::optional<QString>(source->name) : std::nullopt;
        },
        m_lifetime.get_token());
    co_return co_await read;
}

// Tries the source for real: creates an engine on the worker, starts it and stops it again. The
// name is taken by value because the coroutine still needs it after it has been suspended.
QCoro::Task<bool> LinuxSystemPermissions::tryOpen(QString sourceName)
{
    const AudioInputEngineFactory factory = m_readers.audioEngines;
    if (!factory)
        co_return false;
    QCoro::Task<std::shared_ptr<AudioInputEngine>> open
        = m_readers.audioWorker->run<std::shared_ptr<AudioInputEngine>>(
            [factory, sourceName] { return factory(sourceName); }, m_lifetime.get_token());
    const std::shared_ptr<AudioInputEngine> engine = co_await open;
    // An engine without an input format counts as not opened, and is given up before a tap is
    // installed.
    if (!engine || !engine->inputFormat())
        co_return false;
    // The tap throws its buffers away, as only the result of the start matters. It is in place
    // before the start and is removed before the stop, whether or not the start worked.
    engine->installTap(1024, [](const AudioPCMBuffer&) {});
    QCoro::Task<bool> start = engine->start();
    const bool opened = co_await start;
    engine->removeTap();
    engine->stop();
    co_return opened;
}

// Opens the source only when its name differs from the last one tried. If source A failed, the
// answer stays false until the default changes or requestMicrophone() tries again; going from A to
// B and back to A opens A anew, since one result is kept.
QCoro::Task<bool> LinuxSystemPermissions::microphoneAuthorized()
{
    QCoro::Task<std::optional<QString>> read = defaultSourceName();
    const std::optional<QString> source = co_await read;
    if (!source)
        co_return false;
    if (m_triedSource == *source)
        co_return m_triedSourceOpened;
    // This looks up the default again, so if it has just changed, the new source is the one opened
    // and remembered.
    QCoro::Task<bool> open = requestMicrophone();
    const bool opened = co_await open;
    co_return opened;
}

// Skips the remembered result and always makes a new attempt if there is a default source. Without
// one, the earlier result is left as it was.
QCoro::Task<bool> LinuxSystemPermissions::requestMicrophone()
{
    QCoro::Task<std::optional<QString>> read = defaultSourceName();
    const std::optional<QString> source = co_await read;
    if (!source)
        co_return false;
    QCoro::Task<bool> open = tryOpen(*source);
    const bool opened = co_await open;
    // Name and result are stored together after the last await, so no other coroutine on this
    // thread can see a new name with an old result.
    m_triedSource = *source;
    m_triedSourceOpened = opened;
    co_return opened;
}

// The X11 reader has three answers. Nothing means the session is not supported; false means it is
// supported but lacks XTest, and the bus is not asked; true lets the bus decide.
QCoro::Task<AccessibilityReading> LinuxSystemPermissions::accessibility()
{
    AccessibilityReading reading;
    const std::optional<bool> xtest = m_readers.x11WithXTest ? m_readers.x11WithXTest() : std::nullopt;
    reading.sessionSupported = xtest.has_value();
    if (!xtest.value_or(false) || !m_readers.accessibilityBusEnabled)
        co_return reading;
    QCoro::Task<bool> enabled = m_readers.accessibilityBusEnabled();
    reading.trusted = co_await enabled;
    co_return reading;
}

// Gives no result: a caller learns whether the bus was enabled by reading accessibility() again.
QCoro::Task<> LinuxSystemPermissions::requestAccessibility()
{
    if (!m_readers.enableAccessibilityBus)
        co_return;
    QCoro::Task<> enable = m_readers.enableAccessibilityBus();
    co_await enable;
}

bool LinuxSystemPermissions::shortcutUsable(const ProductShortcut& shortcut)
{
    switch (shortcut.key().kind()) {
    case ProductShortcut::Key::Kind::function:
        return m_readers.functionKeyReadable && m_readers.functionKeyReadable();
    case ProductShortcut::Key::Kind::standard:
        // An X11 session is enough here: has_value() also holds when the reader answers false,
        // because XTest is not required for this kind of key.
        return m_readers.x11WithXTest && m_readers.x11WithXTest().has_value();
    case ProductShortcut::Key::Kind::rightOption:
        // No registration exists for it on this platform.
        return false;
    }
    return false;
}

// Tries the candidates in order and returns the first one found, with its full path. If only
// systemsettings is installed, a microphone request gives its path with kcm_pulseaudio, and other
// kinds give kcm_access.
std::optional<std::pair<QString, QStringList>> LinuxSystemPermissions::settingsCommand(
    ProductPermissionKind kind, const std::function<QString(const QString&)>& findExecutable)
{
    const bool microphone = kind == ProductPermissionKind::microphone;
    const std::pair<QString, QStringList> candidates[] = {
        { QStringLiteral("gnome-control-center"),
            { microphone ? QStringLiteral("sound") : QStringLiteral("universal-access") } },
        { QStringLiteral("systemsettings"),
            { microphone ? QStringLiteral("kcm_pulseaudio") : QStringLiteral("kcm_access") } },
    };
    if (!findExecutable)
        return std::nullopt;
    for (const auto& [program, arguments] : candidates) {
        const QString path = findExecutable(program);
        if (!path.isEmpty())
            return std::pair { path, arguments };
    }
    return std::nullopt;
}

bool LinuxSystemPermissions::openSettings(ProductPermissionKind kind)
{
    const auto command = settingsCommand(kind, m_readers.findExecutable);
    if (!command || !m_readers.startDetached)
        return false;
    // Only the program chosen above is started; if that fails, the other candidate is not tried.
    if (m_readers.startDetached(command->first, command->second))
        return true;
    qCInfo(permissionsLog, "the settings panel did not start");
    return false;
}

} // namespace vantro
