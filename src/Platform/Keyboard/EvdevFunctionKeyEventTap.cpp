/*
 * Opens the evdev nodes, waits on each with a socket notifier, and passes what it reads through
 * one shared decoder to the handler. start checks that an Fn device can be read, then
 * installEventTap opens the devices; a notifier calls readDevice, which cuts the byte stream into
 * events for deliver. Dropped events and unexpected read errors go to tapDisabled, where the
 * recovery, if there is one, times the stop and restart. Device ids and the install generation let
 * a running read notice that its device or the whole tap has gone.
 */
#include "Platform/Keyboard/EvdevFunctionKeyEventTap.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantro {
namespace {

int openForReading(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // Non-blocking mode lets readDevice drain a device until EAGAIN instead of hanging the
        // main thread; O_NOFOLLOW refuses a path whose last part is a symlink.
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

EvdevFunctionKeyEventTap::EvdevFunctionKeyEventTap()
    : EvdevFunctionKeyEventTap(Options {})
{
}

// The recovery is built from m_options, which is declared first and so initialised first; without
// a factory m_recovery stays null.
EvdevFunctionKeyEventTap::EvdevFunctionKeyEventTap(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_recovery(m_options.recovery ? m_options.recovery([this] { return canReadFunctionKey(); }) : nullptr)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_installed)
            rescan();
    });
}

EvdevFunctionKeyEventTap::~EvdevFunctionKeyEventTap()
{
    tearDownEventTap();
}

bool EvdevFunctionKeyEventTap::start(DecisionHandler handler)
{
    if (m_recovery)
        m_recovery->reset();
    m_handler = nullptr;
    tearDownEventTap();
    if (!canReadFunctionKey())
        return false;
    m_handler = std::move(handler);
    return installEventTap();
}

void EvdevFunctionKeyEventTap::stop()
{
    if (m_recovery)
        m_recovery->reset();
    m_handler = nullptr;
    tearDownEventTap();
}

QStringList EvdevFunctionKeyEventTap::deviceNodes() const
{
    QDir directory(m_options.directory);
    QStringList paths;
    // Device nodes are not regular files, so QDir::System is what makes entryList return them.
    // Name order is textual: event10 comes before event2.
    const auto names
        = directory.entryList({ QStringLiteral("event*") }, QDir::System | QDir::Files, QDir::Name);
    for (const auto& name : names)
        paths.append(directory.filePath(name));
    return paths;
}

bool EvdevFunctionKeyEventTap::canReadFunctionKey() const
{
    const auto paths = deviceNodes();
    for (const auto& path : paths) {
        const int fd = openForReading(path);
        if (fd < 0)
            continue;
        const auto capabilities = m_options.probe(fd);
        ::close(fd);
        if (capabilities && capabilities->reportsFunctionKey)
            return true;
    }
    return false;
}

bool EvdevFunctionKeyEventTap::installEventTap()
{
    tearDownEventTap();
    ++m_installGeneration;
    bool functionKeyReadable = false;
    const auto paths = deviceNodes();
    // openDevice stands left of || so that it runs for every path; the other way round, the first
    // Fn device would keep the remaining keyboards from being opened.
    for (const auto& path : paths)
        functionKeyReadable = openDevice(path) || functionKeyReadable;
    if (!functionKeyReadable) {
        tearDownEventTap();
        return false;
    }
    m_watcher.addPath(m_options.directory);
    m_installed = true;
    return true;
}

void EvdevFunctionKeyEventTap::tearDownEventTap()
{
    ++m_installGeneration;
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    while (!m_devices.empty())
        closeDevice(m_devices.begin()->first);
    m_decoder.reset();
    m_installed = false;
}

void EvdevFunctionKeyEventTap::rescan()
{
    const auto paths = deviceNodes();
    for (const auto& path : paths) {
        const bool known = std::any_of(
            m_devices.begin(), m_devices.end(), [&](const auto& entry) { return entry.second.path == path; });
        if (!known)
            openDevice(path);
    }
}

bool EvdevFunctionKeyEventTap::openDevice(const QString& path)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return false;
    const auto capabilities = m_options.probe(fd);
    if (!capabilities || !(capabilities->reportsFunctionKey || capabilities->isKeyboard)) {
        ::close(fd);
        return false;
    }
    // Ids keep counting across installs and are not reused, so a late call for a closed device
    // finds nothing in m_devices.
    const int id = m_nextDeviceID++;
    // Only a lit lamp is applied: a keyboard whose light is off does not clear the state another
    // one set.
    if (capabilities->capsLockOn)
        m_decoder.setCapsLock(true);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, id] { readDevice(id); });
    m_devices.emplace(id, Device { path, fd, notifier, {} });
    return capabilities->reportsFunctionKey;
}

void EvdevFunctionKeyEventTap::closeDevice(int id)
{
    const auto found = m_devices.find(id);
    if (found == m_devices.end())
        return;
    Device& device = found->second;
    // The notifier may be the one whose signal is running now.
    device.notifier->setEnabled(false);
    device.notifier->deleteLater();
    ::close(device.fd);
    m_devices.erase(found);
    m_decoder.forgetDevice(id);
}

void EvdevFunctionKeyEventTap::readDevice(int id)
{
    const quint64 generation = m_installGeneration;
    constexpr std::size_t eventSize = sizeof(input_event);
    char buffer[64 * sizeof(input_event)];
    for (;;) {
        const auto found = m_devices.find(id);
        if (found == m_devices.end())
            return;
        Device& device = found->second;
        const ssize_t count = ::read(device.fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == ENODEV) {
                // Unplugged.
                closeDevice(id);
                return;
            }
            tapDisabled();
            return;
        }
        if (count == 0) {
            // The device went away.
            closeDevice(id);
            return;
        }
        device.pending.append(buffer, count);
        // Integer division keeps only complete events: with 24-byte events, 60 pending bytes give
        // 48 to decode now, and 12 stay for the next read.
        const qsizetype whole = device.pending.size() / static_cast<qsizetype>(eventSize) * eventSize;
        // Taken before remove() shifts the buffer, and independent of the Device, which a handler
        // may destroy by stopping the tap.
        const QByteArray events = device.pending.left(whole);
        device.pending.remove(0, whole);
        for (qsizetype offset = 0; offset < whole; offset += eventSize) {
            input_event event;
            std::memcpy(&event, events.constData() + offset, eventSize);
            // Events already delivered from this batch stand; the rest is abandoned, because the
            // decoder's held keys may no longer match the device.
            if (EvdevHotkeyEventDecoder::isSyncDropped(event)) {
                tapDisabled();
                return;
            }
            deliver(id, event);
            // The handler may have stopped or restarted the tap.
            if (generation != m_installGeneration)
                return;
        }
    }
}

void EvdevFunctionKeyEventTap::deliver(int id, const input_event& event)
{
    const auto decoded = m_decoder.decode(id, event);
    if (!decoded)
        return;
    if (m_recovery)
        m_recovery->noteHealthyEvent();
    // The call goes through a local copy, because a handler that calls stop() clears m_handler
    // while it is still running.
    if (m_handler) {
        // The decision is not needed: X clients never see the Fn key, and every other key
        // must reach its application.
        const auto handler = m_handler;
        (void)handler(*decoded);
    }
}

void EvdevFunctionKeyEventTap::tapDisabled()
{
    if (!m_recovery) {
        tearDownEventTap();
        return;
    }
    // The stop step leaves m_handler in place so that a later restart can use it; after stop() it
    // is empty and the restart yields false.
    m_recovery->handleTapDisabled([this] { tearDownEventTap(); },
        [this] {
            // Runs only while the recovery, and so this tap, exists.
            return m_handler ? installEventTap() : false;
        });
}

} // namespace vantro
